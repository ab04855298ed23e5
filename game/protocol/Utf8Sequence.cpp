/*
 * Decodes one UTF-8 character by finding the table row for its lead byte, then checking and
 * folding in the continuation bytes. Any failure returns the default result, malformed with length
 * 1, so a caller can step over the byte and go on.
 */
#include "game/protocol/Utf8Sequence.h"

namespace game {
namespace {

constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;
constexpr unsigned char kContinuationValueMask = 0x3F;

struct LeadRule {
    unsigned char firstLead;
    unsigned char lastLead;
    std::size_t length;
    unsigned char valueMask;
    // The allowed range of the second byte, which rules out overlong forms, surrogates and
    // values past U+10FFFF.
    unsigned char secondLow;
    unsigned char secondHigh;
};

constexpr LeadRule kLeadRules[] = {
    {0xC2, 0xDF, 2, 0x1F, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0x0F, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x0F, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x0F, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x0F, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x07, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x07, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x07, 0x80, 0x8F},
};

}  // namespace

Utf8Sequence ReadUtf8Sequence(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at(0) < 0x80) return {at(0), 1, true};
    for (const LeadRule& rule : kLeadRules) {
        if (at(0) < rule.firstLead || at(0) > rule.lastLead) continue;
        // The size test comes first, so a truncated sequence is rejected before its second byte is
        // read.
        if (text.size() < rule.length || at(1) < rule.secondLow || at(1) > rule.secondHigh) return {};
        char32_t value = at(0) & rule.valueMask;
        for (std::size_t i = 1; i < rule.length; ++i) {
            if ((at(i) & kContinuationMask) != kContinuationBits) return {};
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29,
            // which is U+00E9.
            value = (value << 6) | (at(i) & kContinuationValueMask);
        }
        return {value, rule.length, true};
    }
    return {};
}

}  // namespace game
