/*
 * Checks that player names are joined with commas and split again without dropping empty pieces.
 */
#include "game/protocol/PlayerListText.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(PlayerListText, JoinsWithSingleCommas) {
    const std::string_view three[] = {"ann", "bob", "cy"};
    EXPECT_EQ(JoinPlayerList(three), "ann,bob,cy");
    const std::string_view one[] = {"solo"};
    EXPECT_EQ(JoinPlayerList(one), "solo");
    EXPECT_EQ(JoinPlayerList({}), "");
}

TEST(PlayerListText, SplitKeepsEmptyPieces) {
    EXPECT_EQ(SplitPlayerList("ann,Bob,cy"), (std::vector<std::string>{"ann", "Bob", "cy"}));
    // Splitting gives one piece more than there are commas, so empty text yields one empty name,
    // and an empty list does not survive joining and splitting.
    EXPECT_EQ(SplitPlayerList(""), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitPlayerList("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
}

}  // namespace
}  // namespace game
