#include "game/protocol/PortText.h"

namespace game {
namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::uint16_t ParsePortText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only the low 16 bits are kept, so the sum is taken modulo 2^16 as it grows: any number of
    // digits gives the same port as the exact value would.
    std::uint16_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
    }
    return negative ? static_cast<std::uint16_t>(0u - value) : value;
}

}  // namespace game
