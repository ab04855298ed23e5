#pragma once
// The text of a PlayerList record: the available aliases joined by single commas, no spaces,
// nothing after the last one; empty when nobody is available.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game {

inline constexpr char kPlayerListSeparator = ',';

// False for an alias that holds the separator: listed, it would read as several players.
bool FitsPlayerList(std::string_view alias);

std::string JoinPlayerList(std::span<const std::string_view> aliases);
// The pieces between commas, empty pieces included.
std::vector<std::string> SplitPlayerList(std::string_view list);

}  // namespace game
