#include "game/server/ServerEventText.h"

#include <gtest/gtest.h>

namespace game::server {
namespace {

struct ShowCase {
    std::string text;
    std::string shown;
};

class ShowableTextTest : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowableTextTest, ControlCharactersBecomeQuestionMarks) {
    EXPECT_EQ(ShowableText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShowableTextTest,
                         ::testing::Values(ShowCase{"ann", "ann"}, ShowCase{"", ""},
                                           ShowCase{"a\r\nb", "a??b"},
                                           ShowCase{std::string("\x01\x1f \x7e\x7f", 5), "?? ~?"},
                                           ShowCase{"%s%n%d", "%s%n%d"},
                                           ShowCase{"caf\xc3\xa9", "caf\xc3\xa9"},
                                           ShowCase{"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", "a?b?c"},
                                           ShowCase{"\xc2\x85\xc2\x80\xc2\x9f\xc2\xa0", "??\?\xc2\xa0"},
                                           ShowCase{"\xe2\x80\xa7\xe2\x80", "\xe2\x80\xa7\xe2\x80"}));

TEST(ServerEventTextTest, LinesCarryTheTextAsData) {
    EXPECT_EQ(AliasRegisteredLine("%s%s"), "Alias '%s%s' Registered");
    EXPECT_EQ(GameCreatedLine("a\n", "b"), "Game 'a?-b' created");
    EXPECT_EQ(ClientDisconnectedLine(""), "Client  Disconnected");
    EXPECT_EQ(ChooseOpponentFailedLine("zed"), "ChooseOpponent 'zed' FAILED");
    EXPECT_EQ(CouldNotSetCellLine(-7, 4), "Could not set cell -7, in game 4");
    EXPECT_EQ(ClientConnectedLine({{10, 0, 0, 5}}), "Client 10.0.0.5 Connected");
    EXPECT_EQ(PeerDisconnectedLine({{192, 168, 1, 200}}), "192.168.1.200 Disconnected");
}

}  // namespace
}  // namespace game::server
