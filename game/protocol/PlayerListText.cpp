/*
 * Converts between a list of aliases and its comma-joined text; nothing is escaped, so splitting
 * restores the joined aliases only if each one passed FitsPlayerList.
 */
#include "game/protocol/PlayerListText.h"

namespace game {

bool FitsPlayerList(std::string_view alias) { return alias.find(kPlayerListSeparator) == std::string_view::npos; }

std::string JoinPlayerList(std::span<const std::string_view> aliases) {
    std::string list;
    for (std::size_t i = 0; i < aliases.size(); ++i) {
        if (i > 0) list += kPlayerListSeparator;
        list += aliases[i];
    }
    return list;
}

std::vector<std::string> SplitPlayerList(std::string_view list) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(kPlayerListSeparator, start);
        // An empty list still yields one empty piece, and "a,,b" yields "a", "" and "b".
        pieces.emplace_back(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pieces;
}

}  // namespace game
