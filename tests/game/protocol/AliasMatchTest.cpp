/*
 * Checks the alias comparison against a table of text pairs, each row running as a test of its
 * own. ASCII letters must match in either case, while digits, punctuation and the bytes of
 * non-ASCII letters match only themselves.
 */
#include "game/protocol/AliasMatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace game {
namespace {

struct AliasPair {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::string a;
    std::string b;
    bool match;
};

void PrintTo(const AliasPair& row, std::ostream* out) { *out << row.name; }

class AliasMatchTest : public ::testing::TestWithParam<AliasPair> {};

TEST_P(AliasMatchTest, LettersMatchInEitherCaseAndEveryOtherByteOnlyItself) {
    const AliasPair& row = GetParam();
    // Both orders are tried because the comparison must be symmetric: with "ann" and "anne" each
    // side is once the longer one, so a loop bounded by one argument's length alone would show up.
    EXPECT_EQ(AliasesMatch(row.a, row.b), row.match);
    EXPECT_EQ(AliasesMatch(row.b, row.a), row.match);
}

// The neighbours of A-Z and a-z ('@', '[', '`', '{') lie 32 apart like the letters themselves
// and must not fold.
INSTANTIATE_TEST_SUITE_P(
    Pairs, AliasMatchTest,
    ::testing::Values(AliasPair{"SameText", "ann", "ann", true}, AliasPair{"MixedCase", "aNn", "AnN", true},
                      AliasPair{"WholeAlphabet", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
                      AliasPair{"BothEmpty", "", "", true}, AliasPair{"LongerOne", "ann", "anne", false},
                      AliasPair{"EmptyAndOne", "", "a", false}, AliasPair{"AtAndBacktick", "x@", "x`", false},
                      AliasPair{"BracketAndBrace", "x[", "x{", false},
                      AliasPair{"DigitsOnlyThemselves", "a1", "a!", false},
                      AliasPair{"NonAsciiLettersDoNotFold", "\xc3\x84", "\xc3\xa4", false},
                      AliasPair{"NonAsciiSameBytes", "\xc3\xa4x", "\xc3\xa4X", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game
