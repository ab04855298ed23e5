/*
 * Compares two aliases byte by byte after folding ASCII capitals to small letters; different
 * lengths settle the answer before any byte is read.
 */
#include "game/protocol/AliasMatch.h"

namespace game {
namespace {

char FoldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool AliasesMatch(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
    }
    return true;
}

}  // namespace game
