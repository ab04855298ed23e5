#pragma once
// Identifiers of the client window's controls and timers, and the texts it shows. The template
// (QuilletTemplate.cpp) and the logic (ClientCore.cpp) both use these names.

#include <array>
#include <string_view>

namespace game::client {

inline constexpr int kQuilletTemplateId = 1060;

inline constexpr int kIdDone = 1061;
inline constexpr int kIdAddress1 = 1062;  // first number of the server's address
inline constexpr int kIdAddress2 = 1063;
inline constexpr int kIdAddress3 = 1064;
inline constexpr int kIdAddress4 = 1065;
inline constexpr int kIdPort = 1066;
inline constexpr int kIdAlias = 1069;
inline constexpr int kIdRegisterAlias = 1070;
inline constexpr int kIdPlayerList = 1071;
inline constexpr int kIdSelectPlayer = 1072;
inline constexpr int kIdFirstCell = 1073;  // cell 0; cells 0 to 8 are 1073 to 1081
inline constexpr int kIdLastCell = 1081;
inline constexpr int kIdOwnToken = 1082;
inline constexpr int kIdMoveStatus = 1083;
inline constexpr int kIdOpponent = 1084;
inline constexpr int kIdGameStatus = 1085;
inline constexpr int kIdDirectoryContact = 2036;
inline constexpr int kIdConnectionStatus = 2037;

inline constexpr std::array<int, 4> kIdAddressFields = {kIdAddress1, kIdAddress2, kIdAddress3, kIdAddress4};

inline constexpr int CellId(int cell) { return kIdFirstCell + cell; }

inline constexpr int kReceiveTimerId = 1;
inline constexpr int kReceivePeriodMs = 100;
inline constexpr int kDirectoryTimerId = 2;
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
