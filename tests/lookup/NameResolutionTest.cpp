// One resolution of a typed name and the text it ends in.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lookup/NameResolution.h"
#include "tests/support/FakeHostResolver.h"

namespace lookup {
namespace {

using ::test::Answer;
using ::test::EntryWith;
using ::test::FakeHostResolver;
using ::testing::ElementsAre;

// Checks ResolveNameToText, which returns one string for success and failure alike, so callers get
// no separate error. Each test stores an entry in the fake under the name it will ask for and
// compares the whole text. An entry without a usable address gives a fixed message instead of a
// dotted address.
TEST(NameResolutionTest, ShowsOnlyTheFirstAddress) {
    FakeHostResolver resolver;
    resolver.answers["multi.example"] = Answer(EntryWith("multi.example", {{{10, 9, 8, 7}}, {{10, 0, 0, 1}}}));
    EXPECT_EQ(ResolveNameToText(resolver, "multi.example"), "10.9.8.7");
}

TEST(NameResolutionTest, BytesAreShownUnsignedInNetworkOrder) {
    FakeHostResolver resolver;
    // Read as signed, 255, 128 and 200 would show as -1, -128 and -56; in reversed order the text
    // would be 200.0.128.255.
    resolver.answers["high"] = Answer(EntryWith("high", {{{255, 128, 0, 200}}}));
    EXPECT_EQ(ResolveNameToText(resolver, "high"), "255.128.0.200");
}

TEST(NameResolutionTest, EntryWithoutAddressShowsTheLocalAddressFailure) {
    for (const bool hasList : {false, true}) {
        SCOPED_TRACE(hasList ? "empty list" : "no list");
        FakeHostResolver resolver;
        shell::HostEntry entry = EntryWith("empty.example", {});
        entry.hasAddressList = hasList;
        resolver.answers["empty.example"] = Answer(entry);
        EXPECT_EQ(ResolveNameToText(resolver, "empty.example"), "Failed to get local address!");
    }
}

// The typed text goes to the resolver byte for byte: no trimming, no check, empty included.
TEST(NameResolutionTest, NameIsPassedUnchanged) {
    for (const std::string name : {"", " spaced name ", "\tx", "UPPER.example.", "a..b"}) {
        SCOPED_TRACE("name '" + name + "'");
        FakeHostResolver resolver;
        // Stored under the exact name, so a trimmed or lowercased lookup would miss this answer.
        resolver.answers[name] = Answer(EntryWith("answer", {{{10, 0, 0, 42}}}));
        EXPECT_EQ(ResolveNameToText(resolver, name), "10.0.0.42");
        // Also proves that the name was asked once, with no retry in another form.
        EXPECT_THAT(resolver.asked, ElementsAre(name));
    }
}

}  // namespace
}  // namespace lookup
