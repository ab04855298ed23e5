#include "game/server/ServerEventText.h"

namespace game::server {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// The window takes texts as UTF-8 and shows these as line breaks or controls too: the C1
// controls (U+0080 to U+009F, NEL among them) and the line and paragraph separators (U+2028,
// U+2029). Each such sequence stands for one character.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9F;
constexpr std::string_view kSeparatorLead = "\xE2\x80";
constexpr unsigned char kLineSeparatorLast = 0xA8;
constexpr unsigned char kParagraphSeparatorLast = 0xA9;

std::size_t UnicodeControlLength(std::string_view rest) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    if (rest.size() >= 2 && at(0) == kC1Lead && at(1) >= kC1First && at(1) <= kC1Last) return 2;
    if (rest.size() >= 3 && rest.starts_with(kSeparatorLead) &&
        (at(2) == kLineSeparatorLast || at(2) == kParagraphSeparatorLast)) {
        return 3;
    }
    return 0;
}

}  // namespace

std::string ShowableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < kFirstPrintable || byte == kDelete) {
            shown += kControlCharacterStandIn;
            ++i;
        } else if (const std::size_t length = UnicodeControlLength(text.substr(i))) {
            shown += kControlCharacterStandIn;
            i += length;
        } else {
            shown += text[i];
            ++i;
        }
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
