// What Kestrune makes of the resolver's answer for the computer's own name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lookup/LocalComputerDetails.h"
#include "tests/support/FakeHostResolver.h"

namespace lookup {
namespace {

using ::test::Answer;
using ::test::EntryWith;
using ::test::Failure;
using ::test::FakeHostResolver;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs DescribeLocalComputer against a fake resolver: each test sets the computer name or the
// lookup's outcome, calls once and inspects the optional that returns. The path checked is the
// computer's name, one lookup of it, then the entry turned into a name, a family text and dotted
// addresses. A failure of either of the first two steps gives nothing, while an entry without
// addresses still gives a result. Tests that leave computerName alone store their answer under
// "fakehost", the fake's initial name, and depend on it.
TEST(LocalComputerDetailsTest, ShowsEveryAddressInTheResolversOrder) {
    FakeHostResolver resolver;
    resolver.computerName = "kestrel";
    resolver.answers["kestrel"] =
        Answer(EntryWith("kestrel.lan.example", {{{192, 168, 7, 20}}, {{10, 0, 0, 5}}, {{172, 16, 255, 1}}}));
    const std::optional<LocalComputerDetails> details = DescribeLocalComputer(resolver);
    // ASSERT stops the test here, since the lines below dereference the optional and an empty one
    // would be undefined behaviour.
    ASSERT_TRUE(details.has_value());
    EXPECT_THAT(resolver.asked, ElementsAre("kestrel"));
    // The resolver's name, not the computer's own.
    EXPECT_EQ(details->officialName, "kestrel.lan.example");
    EXPECT_EQ(details->familyText, "AF_INET");
    EXPECT_THAT(details->addresses, ElementsAre("192.168.7.20", "10.0.0.5", "172.16.255.1"));
}

TEST(LocalComputerDetailsTest, LoopbackAnswerIsShownAsTheResolverGivesIt) {
    FakeHostResolver resolver;
    resolver.answers["fakehost"] = Answer(EntryWith("fakehost", {{{127, 0, 1, 1}}}));
    const std::optional<LocalComputerDetails> details = DescribeLocalComputer(resolver);
    ASSERT_TRUE(details.has_value());
    EXPECT_THAT(details->addresses, ElementsAre("127.0.1.1"));
}

TEST(LocalComputerDetailsTest, EntryWithoutAddressesKeepsNameAndFamily) {
    for (const bool hasList : {false, true}) {
        SCOPED_TRACE(hasList ? "empty list" : "no list");
        FakeHostResolver resolver;
        shell::HostEntry entry = EntryWith("bare", {});
        // Both forms of "no addresses" must end alike: the flag off, and the flag on over an empty
        // list.
        entry.hasAddressList = hasList;
        resolver.answers["fakehost"] = Answer(entry);
        const std::optional<LocalComputerDetails> details = DescribeLocalComputer(resolver);
        ASSERT_TRUE(details.has_value());
        EXPECT_EQ(details->officialName, "bare");
        EXPECT_EQ(details->familyText, "AF_INET");
        EXPECT_THAT(details->addresses, IsEmpty());
    }
}

TEST(LocalComputerDetailsTest, NoAddressListIgnoresLeftoverAddresses) {
    FakeHostResolver resolver;
    shell::HostEntry entry = EntryWith("odd", {{{10, 1, 1, 1}}});
    entry.hasAddressList = false;
    resolver.answers["fakehost"] = Answer(entry);
    const std::optional<LocalComputerDetails> details = DescribeLocalComputer(resolver);
    ASSERT_TRUE(details.has_value());
    EXPECT_THAT(details->addresses, IsEmpty());
}

TEST(LocalComputerDetailsTest, UnresolvableOwnNameGivesNothing) {
    FakeHostResolver resolver;
    resolver.otherwise = Failure(shell::WSATRY_AGAIN);
    EXPECT_FALSE(DescribeLocalComputer(resolver).has_value());
    // Exactly one element: even a try-again code brings no second lookup.
    EXPECT_THAT(resolver.asked, ElementsAre("fakehost"));
}

TEST(LocalComputerDetailsTest, UnreadableComputerNameAsksTheResolverNothing) {
    FakeHostResolver resolver;
    // Empties the optional, which differs from a computer name that is an empty string.
    resolver.computerName.reset();
    EXPECT_FALSE(DescribeLocalComputer(resolver).has_value());
    EXPECT_THAT(resolver.asked, IsEmpty());
}

}  // namespace
}  // namespace lookup
