#pragma once
// Reading UTF-8 one character at a time, strictly: overlong forms, surrogates and values past
// U+10FFFF are not characters. Aliases arrive as bytes in any code, so every reader of them
// must also cope with bytes that are not UTF-8 at all.

#include <cstddef>
#include <string_view>

namespace game {

struct Utf8Sequence {
    char32_t codePoint = 0;  // meaningful only when `wellFormed`
    std::size_t length = 1;  // bytes taken: the sequence, or the one byte that starts none
    bool wellFormed = false;
};

// The character at the start of a non-empty `text`.
Utf8Sequence ReadUtf8Sequence(std::string_view text);

}  // namespace game
