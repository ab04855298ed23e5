#include "game/server/ServerEventText.h"

#include "game/protocol/Utf8Sequence.h"

namespace game::server {
namespace {

constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kLastC1 = 0x9F;
// What the window shows for bytes that are not UTF-8; handed over as a character of its own so
// that the window never decodes anything this function has not looked at.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Characters that can start a new line or block in the event list or reorder what a line shows:
// the text document starts a block at U+2029 and at the noncharacters U+FDD0 and U+FDD1 (its
// frame marks), breaks a line at U+2028, and the bidirectional controls and marks move text
// across the line. All noncharacters are left out, whatever use a toolkit makes of them.
constexpr CodePointRange kUnshowable[] = {
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x2029},  // line and paragraph separators
    {0x202A, 0x202E},  // bidirectional embeddings, overrides and their end
    {0x2066, 0x2069},  // bidirectional isolates and their end
    {0xFDD0, 0xFDEF},  // noncharacters
};

// U+FFFE and U+FFFF of every plane are noncharacters too.
constexpr char32_t kPlaneMask = 0xFFFF;
constexpr char32_t kLastTwoOfPlane = 0xFFFE;

bool IsUnshowable(char32_t c) {
    if (c < kFirstPrintable || (c >= kDelete && c <= kLastC1)) return true;
    if ((c & kPlaneMask) >= kLastTwoOfPlane) return true;
    for (const CodePointRange& range : kUnshowable) {
        if (c >= range.first && c <= range.last) return true;
    }
    return false;
}

}  // namespace

std::string ShowableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence next = ReadUtf8Sequence(text.substr(i));
        if (!next.wellFormed) {
            shown += kReplacementCharacter;
        } else if (IsUnshowable(next.codePoint)) {
            shown += kControlCharacterStandIn;
        } else {
            shown += text.substr(i, next.length);
        }
        i += next.length;
    }
    return shown;
}

std::string ClientConnectedLine(const shell::Ipv4Address& peer) {
    return "Client " + shell::FormatDotted(peer) + " Connected";
}

std::string PeerDisconnectedLine(const shell::Ipv4Address& peer) { return shell::FormatDotted(peer) + " Disconnected"; }

std::string AliasRegisteredLine(std::string_view alias) { return "Alias '" + ShowableText(alias) + "' Registered"; }

std::string ClientDisconnectedLine(std::string_view alias) { return "Client " + ShowableText(alias) + " Disconnected"; }

std::string AliasNotListedLine(std::string_view alias) {
    return "Alias '" + ShowableText(alias) + "' not listed: it holds a comma";
}

std::string ChooseOpponentFailedLine(std::string_view name) {
    return "ChooseOpponent '" + ShowableText(name) + "' FAILED";
}

std::string GameCreatedLine(std::string_view chooser, std::string_view opponent) {
    return "Game '" + ShowableText(chooser) + "-" + ShowableText(opponent) + "' created";
}

std::string OpponentNotFoundLine(int slot) { return "Opponent not found for " + std::to_string(slot); }

std::string GameNotFoundLine(int slot) { return "Game for connection " + std::to_string(slot) + " not found"; }

std::string CouldNotSetCellLine(int cell, int game) {
    return "Could not set cell " + std::to_string(cell) + ", in game " + std::to_string(game);
}

}  // namespace game::server
