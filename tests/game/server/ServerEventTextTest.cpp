/*
 * Checks how names and addresses become lines of the server's event list. One table drives
 * ShowableText alone: each row pairs raw bytes with the text expected for them, so a new kind of
 * character needs only a new row. A separate test calls the functions that build whole lines and
 * shows, with names that hold a line feed, that the same replacement reaches the finished line.
 */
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

// One character gives one '?', however many bytes it takes: C2 85, C2 80 and C2 9F become three
// marks, while C2 A0, just past that range, stays. E2 80 A7 against E2 80 A8 and EF B7 AF against
// EF B7 B0 pin other edges the same way. A literal is split where the next letter is a hex digit,
// because \xa8b would be read as one escape.
INSTANTIATE_TEST_SUITE_P(Rows, ShowableTextTest,
                         ::testing::Values(ShowCase{"ann", "ann"}, ShowCase{"", ""}, ShowCase{"a\r\nb", "a??b"},
                                           ShowCase{std::string("\x01\x1f \x7e\x7f", 5), "?? ~?"},
                                           ShowCase{"%s%n%d", "%s%n%d"}, ShowCase{"caf\xc3\xa9", "caf\xc3\xa9"},
                                           ShowCase{"a\xe2\x80\xa8"
                                                    "b\xe2\x80\xa9"
                                                    "c",
                                                    "a?b?c"},
                                           ShowCase{"\xc2\x85\xc2\x80\xc2\x9f\xc2\xa0", "??\?\xc2\xa0"},
                                           // Bytes that are not UTF-8 become U+FFFD, one per byte.
                                           ShowCase{"\xe2\x80\xa7\xe2\x80", "\xe2\x80\xa7\xef\xbf\xbd\xef\xbf\xbd"},
                                           ShowCase{"Jos\xe9", "Jos\xef\xbf\xbd"},
                                           // An overlong line feed is no character at all.
                                           ShowCase{"a\xc0\x8a", "a\xef\xbf\xbd\xef\xbf\xbd"},
                                           ShowCase{"\xef\xb7\x90\xef\xb7\x91\xef\xb7\xaf\xef\xb7\xb0",
                                                    "??\?\xef\xb7\xb0"},
                                           ShowCase{"\xef\xbf\xbe\xef\xbf\xbf\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf", "????"},
                                           ShowCase{"\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9", "????"},
                                           ShowCase{"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c\xe2\x80\x8d", "??\?\xe2\x80\x8d"},
                                           ShowCase{"\xe6\x97\xa5\xf0\x9f\x98\x80", "\xe6\x97\xa5\xf0\x9f\x98\x80"}));

// Names are data and not format strings, so '%s' comes out unchanged. Each name is replaced on its
// own before the dash joins them: "a\n" and "b" give 'a?-b'. An empty name leaves the two spaces
// around it.
TEST(ServerEventTextTest, LinesCarryTheTextAsData) {
    EXPECT_EQ(AliasRegisteredLine("%s%s"), "Alias '%s%s' Registered");
    EXPECT_EQ(GameCreatedLine("a\n", "b"), "Game 'a?-b' created");
    EXPECT_EQ(ClientDisconnectedLine(""), "Client  Disconnected");
    EXPECT_EQ(ChooseOpponentFailedLine("zed"), "ChooseOpponent 'zed' FAILED");
    EXPECT_EQ(AliasNotListedLine("a,b\n"), "Alias 'a,b?' not listed: it holds a comma");
    EXPECT_EQ(CouldNotSetCellLine(-7, 4), "Could not set cell -7, in game 4");
    EXPECT_EQ(ClientConnectedLine({{10, 0, 0, 5}}), "Client 10.0.0.5 Connected");
    EXPECT_EQ(PeerDisconnectedLine({{192, 168, 1, 200}}), "192.168.1.200 Disconnected");
}

}  // namespace
}  // namespace game::server
