#pragma once
// The texts the server shows: event lines and error boxes. Lines that carry what a client sent
// are put together from that text as data; an alias is shown with its control characters
// replaced, so a client cannot break the event list into forged lines.

#include <string>
#include <string_view>

#include "shell/net/Ipv4.h"

namespace game::server {

inline constexpr std::string_view kAcceptRefusedText = "Accept refused - Maximum number of Connections reached";
inline constexpr std::string_view kRegisteredText = "Registered with Directory Service";
inline constexpr std::string_view kDirectorySendFailedText = "sendto (Directory Service) failed";

inline constexpr std::string_view kSocketCreateFailedText = "Socket create failed";
inline constexpr std::string_view kListenNonBlockingFailedText =
    "Could not set non-Blocking behaviour for Listen socket";
inline constexpr std::string_view kBindFailedText = "Bind failed !\nPort is probably in use";
inline constexpr std::string_view kListenFailedText = "Listen failed";
inline constexpr std::string_view kAcceptFailedText = "Accept failed";
inline constexpr std::string_view kConnectionNonBlockingFailedText =
    "Could not set non-Blocking behaviour for connection socket";

// Shown in place of every character that could start a line or block of the event list or
// reorder a line: C0 and C1 controls, DEL, the line and paragraph separators, the bidirectional
// controls and marks, and the Unicode noncharacters.
inline constexpr char kControlCharacterStandIn = '?';

// The text with each of those characters replaced by kControlCharacterStandIn, and each byte
// that is not UTF-8 by U+FFFD, so the result is always well-formed UTF-8.
std::string ShowableText(std::string_view text);

// "Client %d.%d.%d.%d Connected", "%d.%d.%d.%d Disconnected"
std::string ClientConnectedLine(const shell::Ipv4Address& peer);
std::string PeerDisconnectedLine(const shell::Ipv4Address& peer);
// "Alias '%s' Registered", "Client %s Disconnected"
std::string AliasRegisteredLine(std::string_view alias);
std::string ClientDisconnectedLine(std::string_view alias);
// "Alias '%s' not listed: it holds a comma", for an alias that the player list cannot carry
std::string AliasNotListedLine(std::string_view alias);
// "ChooseOpponent '%s' FAILED", "Game '%s-%s' created"
std::string ChooseOpponentFailedLine(std::string_view name);
std::string GameCreatedLine(std::string_view chooser, std::string_view opponent);
// "Opponent not found for %d", "Game for connection %d not found"
std::string OpponentNotFoundLine(int slot);
std::string GameNotFoundLine(int slot);
// "Could not set cell %d, in game %d"
std::string CouldNotSetCellLine(int cell, int game);

}  // namespace game::server
