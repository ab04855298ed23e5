#pragma once
// Identifiers of the client window's controls and timers, and the texts it shows. The template
// (QuilletTemplate.cpp) and the logic (ClientCore.cpp) both use these names.

#include <array>
#include <string_view>

namespace game::client {

inline constexpr int kTemplateId = 1060;

inline constexpr int kDoneButton = 1061;
inline constexpr int kAddressField1 = 1062;  // first number of the server's address
inline constexpr int kAddressField2 = 1063;
inline constexpr int kAddressField3 = 1064;
inline constexpr int kAddressField4 = 1065;
inline constexpr int kPortField = 1066;
inline constexpr int kAliasField = 1069;
inline constexpr int kRegisterButton = 1070;
inline constexpr int kPlayerListBox = 1071;
inline constexpr int kSelectButton = 1072;
inline constexpr int kFirstCellButton = 1073;  // cell 0; cells 0 to 8 are 1073 to 1081
inline constexpr int kLastCellButton = 1081;
inline constexpr int kOwnTokenField = 1082;
inline constexpr int kMoveStatusField = 1083;
inline constexpr int kOpponentField = 1084;
inline constexpr int kGameStatusField = 1085;
inline constexpr int kDirectoryContactField = 2036;
inline constexpr int kConnectionStatusField = 2037;

inline constexpr std::array<int, 4> kAddressFields = {kAddressField1, kAddressField2, kAddressField3, kAddressField4};

inline constexpr int CellButton(int cell) { return kFirstCellButton + cell; }

inline constexpr int kReceiveTimer = 1;
inline constexpr int kReceivePeriodMs = 100;
inline constexpr int kDirectoryTimer = 2;
inline constexpr int kDirectoryPeriodMs = 3000;

// How long the blocking connect waits for a server host that does not answer at all (a
// firewall that drops the request, a host that is off) before it counts as failed. Far below
// the system's own SYN retries (about two minutes), far above any answer on a local network.
inline constexpr int kConnectWaitLimitMs = 5000;

inline constexpr std::string_view kWindowCaption = "Networked   'Noughts and Crosses'   CLIENT";
inline constexpr std::string_view kLocalAddressCaption = "Client";
inline constexpr std::string_view kConnectCaption = "CNoughtsCrossesCLIENT";
inline constexpr std::string_view kUserCaption = "'Noughts and Crosses' Client";
inline constexpr std::string_view kGameOverCaption = "Game Over";

inline constexpr std::string_view kRequestSentText = "Request sent to DS";
inline constexpr std::string_view kNotConnectedText = "NOT connected\r\nto Game Server";
inline constexpr std::string_view kConnectedText = "  CONNECTED\r\nto Game Server";
inline constexpr std::string_view kNoActiveGameText = "No active game";
inline constexpr std::string_view kGameInProgressText = "Game In Progress";
inline constexpr std::string_view kYourMoveText = "Your Move";
inline constexpr std::string_view kOpponentsMoveText = "Opponent's Move";

inline constexpr std::string_view kSocketCreateFailedText = "Socket create failed";
inline constexpr std::string_view kBlockingFailedText = "Could not set Blocking behaviour for socket";
inline constexpr std::string_view kConnectFailedText =
    "Connect failed !\n\nIs server address correct ?\nIs port correct ?\nIs server running ?";
inline constexpr std::string_view kNonBlockingFailedText = "Could not set non-Blocking behaviour for socket";
inline constexpr std::string_view kBlankAliasText = "Alias name cannot be blank";
inline constexpr std::string_view kCommaAliasText = "Alias name cannot contain a comma";
inline constexpr std::string_view kNoPlayerSelectedText = "No player selected";
inline constexpr std::string_view kDrawText = "The game was a draw";
inline constexpr std::string_view kWonText = "Well done! You won";
inline constexpr std::string_view kLostText = "Unlucky - You lost";

}  // namespace game::client
