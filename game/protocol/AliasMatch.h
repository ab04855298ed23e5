#pragma once
// When two aliases name the same player. The server looks players up with it and the client
// leaves its own alias out of the player list with it, so both sides always agree: letters A-Z
// and a-z match regardless of case, every other byte (UTF-8 or not) only itself. Locale-free,
// so a client running in any locale compares exactly like the server.

#include <string_view>

namespace game {

bool AliasesMatch(std::string_view a, std::string_view b);

}  // namespace game
