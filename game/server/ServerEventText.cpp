#include "game/server/ServerEventText.h"

namespace game::server {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

}  // namespace

std::string ShowableText(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstPrintable || byte == kDelete) c = kControlCharacterStandIn;
    }
    return shown;
}

std::string ClientConnectedLine(const shell::Ipv4Address& peer) {
    return "Client " + shell::FormatDotted(peer) + " Connected";
}

std::string PeerDisconnectedLine(const shell::Ipv4Address& peer) {
    return shell::FormatDotted(peer) + " Disconnected";
}

std::string AliasRegisteredLine(std::string_view alias) {
    return "Alias '" + ShowableText(alias) + "' Registered";
}

std::string ClientDisconnectedLine(std::string_view alias) {
    return "Client " + ShowableText(alias) + " Disconnected";
}

std::string ChooseOpponentFailedLine(std::string_view name) {
    return "ChooseOpponent '" + ShowableText(name) + "' FAILED";
}

std::string GameCreatedLine(std::string_view chooser, std::string_view opponent) {
    return "Game '" + ShowableText(chooser) + "-" + ShowableText(opponent) + "' created";
}

std::string OpponentNotFoundLine(int slot) { return "Opponent not found for " + std::to_string(slot); }

std::string GameNotFoundLine(int slot) {
    return "Game for connection " + std::to_string(slot) + " not found";
}

std::string CouldNotSetCellLine(int cell, int game) {
    return "Could not set cell " + std::to_string(cell) + ", in game " + std::to_string(game);
}

}  // namespace game::server
