#pragma once
// A Port field read as a number: leading blanks, an optional sign, then decimal digits up to
// the first other character (none gives 0); the port is the low 16 bits of that number, so
// "8000abc" is 8000, "70000" is 4464 and "-1" is 65535.

#include <cstdint>
#include <string_view>

namespace game {

[[nodiscard]] std::uint16_t ParsePortText(std::string_view text);

}  // namespace game
