// What a program says about what it refused: one line for the first refusal of a sender and
// cause, then at most one a minute with the count since the line before; the counts by cause
// and sender; the key mismatch line; the systemd status text.

#include "shell/auth/RefusalLog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace shell::auth {
namespace {

// Feeds RefusalLog made-up times in milliseconds and compares the lines it hands back, so a minute
// passes without waiting. Note counts a refusal whether or not it returns a line, and the tests
// keep these two effects apart: a table of call sequences covers when a line is due, and separate
// tests cover the counts, the limit on remembered senders and the key mismatch line, which has its
// own gate.
constexpr Ipv4Address kAttacker{{10, 0, 0, 66}};
constexpr Ipv4Address kOther{{10, 0, 0, 67}};

// One call to Note and the answer expected. An empty line means the refusal is counted but nothing
// is to be said.
struct Refusal {
    Ipv4Address sender;
    OpenCause cause;
    std::int64_t atMs;
    std::optional<std::string> line;
};

struct LogCase {
    const char* name;
    std::vector<Refusal> refusals;
};

// GoogleTest finds this by argument lookup and names a failing row by it instead of dumping its
// bytes.
void PrintTo(const LogCase& row, std::ostream* out) { *out << row.name; }

class RefusalLines : public testing::TestWithParam<LogCase> {};

TEST_P(RefusalLines, AreGatedBySenderAndCause) {
    // One log serves the whole row, so each step depends on those before it.
    RefusalLog log;
    for (std::size_t i = 0; i < GetParam().refusals.size(); ++i) {
        const Refusal& refusal = GetParam().refusals[i];
        EXPECT_EQ(log.Note(refusal.sender, refusal.cause, refusal.atMs), refusal.line) << "refusal " << i;
    }
    // Silent refusals are in the total too.
    EXPECT_EQ(log.Total(), GetParam().refusals.size());
}

const std::string kBadCode = "Refused datagram from 10.0.0.66: bad code";

// In the first row the line at 0 opens a minute: 59999 is still silent and 60000 speaks. Its count
// of 3 covers 1000, 59999 and 60000 itself, so the refusal that prints is included. The next
// minute runs from 60000, and 130000 reports 2, for 60001 and itself. In the second row Replay
// stays silent at 5 because its own line came at 2; lines for other causes in between do not
// reopen it.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusalLines,
    testing::Values(LogCase{"FirstThenOneAMinuteWithTheCount",
                            {{kAttacker, OpenCause::BadCode, 0, kBadCode},
                             {kAttacker, OpenCause::BadCode, 1000, std::nullopt},
                             {kAttacker, OpenCause::BadCode, 59999, std::nullopt},
                             {kAttacker, OpenCause::BadCode, 60000, kBadCode + " (3 since last)"},
                             {kAttacker, OpenCause::BadCode, 60001, std::nullopt},
                             {kAttacker, OpenCause::BadCode, 130000, kBadCode + " (2 since last)"}}},
                    LogCase{"EachCauseHasItsFirstLine",
                            {{kAttacker, OpenCause::BadCode, 0, kBadCode},
                             {kAttacker, OpenCause::NoCode, 1, "Refused datagram from 10.0.0.66: no code"},
                             {kAttacker, OpenCause::Replay, 2, "Refused datagram from 10.0.0.66: replay"},
                             {kAttacker, OpenCause::UnknownKey, 3, "Refused datagram from 10.0.0.66: unknown key"},
                             {kAttacker, OpenCause::Malformed, 4, "Refused datagram from 10.0.0.66: malformed"},
                             {kAttacker, OpenCause::Replay, 5, std::nullopt}}},
                    LogCase{"EachSenderHasItsFirstLine",
                            {{kAttacker, OpenCause::BadCode, 0, kBadCode},
                             {kOther, OpenCause::BadCode, 1, "Refused datagram from 10.0.0.67: bad code"},
                             {kOther, OpenCause::BadCode, 2, std::nullopt},
                             {kAttacker, OpenCause::BadCode, 3, std::nullopt}}}));

TEST(RefusalLog, CountsByCauseAndSender) {
    RefusalLog log;
    (void)log.Note(kAttacker, OpenCause::BadCode, 0);
    (void)log.Note(kAttacker, OpenCause::BadCode, 1);
    (void)log.Note(kAttacker, OpenCause::Replay, 2);
    (void)log.Note(kOther, OpenCause::BadCode, 3);
    // Accepted and Unconfirmed are not refusals: they give no line and leave the total at 4.
    EXPECT_EQ(log.Note(kOther, OpenCause::Accepted, 4), std::nullopt);
    EXPECT_EQ(log.Note(kOther, OpenCause::Unconfirmed, 5), std::nullopt);
    EXPECT_EQ(log.Total(), 4u);
    EXPECT_EQ(log.Count(OpenCause::BadCode), 3u);
    EXPECT_EQ(log.Count(OpenCause::Replay), 1u);
    EXPECT_EQ(log.Count(OpenCause::NoCode), 0u);
    // The 3 bad codes split into 2 and 1 by sender, and the one replay stays with the sender that
    // caused it.
    EXPECT_EQ(log.Count(kAttacker, OpenCause::BadCode), 2u);
    EXPECT_EQ(log.Count(kOther, OpenCause::BadCode), 1u);
    EXPECT_EQ(log.Count(kOther, OpenCause::Replay), 0u);
}

TEST(RefusalLog, KeepsItsTableBoundedAndItsTotalWhole) {
    RefusalLog log;
    // Ten more than the table holds, so early senders have to give way.
    const std::size_t senders = RefusalLog::kMaxSenders + 10;
    for (std::size_t i = 0; i < senders; ++i) {
        // The index is spread over the last two bytes, which keeps every address different: 265
        // becomes 10.1.1.9.
        const Ipv4Address sender{{10, 1, static_cast<std::uint8_t>(i / 256), static_cast<std::uint8_t>(i % 256)}};
        // Each sender is new, so each gets its first line even when the table is full.
        EXPECT_TRUE(log.Note(sender, OpenCause::BadCode, static_cast<std::int64_t>(i)).has_value()) << i;
    }
    EXPECT_EQ(log.Total(), senders);
    EXPECT_EQ(log.Count(OpenCause::BadCode), senders);
    // The first senders made room for the last ones.
    EXPECT_EQ(log.Count(Ipv4Address{{10, 1, 0, 0}}, OpenCause::BadCode), 0u);
    // This is sender 1 * 256 + 9 = 265, the last one if kMaxSenders is 256. The address is fixed,
    // so a change to that limit means choosing it anew.
    EXPECT_EQ(log.Count(Ipv4Address{{10, 1, 1, 9}}, OpenCause::BadCode), 1u);
}

TEST(RefusalLog, KeyMismatchOnceAMinutePerSender) {
    RefusalLog log;
    const Ipv4Address node{{10, 0, 0, 9}};
    EXPECT_EQ(log.NoteKeyMismatch(node, 0x3f2a, 0), "Key mismatch: 10.0.0.9 uses key 3f2a");
    EXPECT_EQ(log.NoteKeyMismatch(node, 0x3f2a, 59999), std::nullopt);
    // Another sender has its own minute, so it speaks while the first is silent. The identifier is
    // padded to four digits.
    EXPECT_EQ(log.NoteKeyMismatch(kOther, 0x0001, 59999), "Key mismatch: 10.0.0.67 uses key 0001");
    // Exactly 60000 ms after the first line is enough, and unlike Note the repeated line carries
    // no count.
    EXPECT_EQ(log.NoteKeyMismatch(node, 0x3f2a, 60000), "Key mismatch: 10.0.0.9 uses key 3f2a");
}

TEST(RefusalLog, StatusText) {
    // Zero gives an empty text, not "0 refused".
    EXPECT_EQ(RefusedStatusText(0), "");
    EXPECT_EQ(RefusedStatusText(1), "1 refused");
    EXPECT_EQ(RefusedStatusText(12), "12 refused");
}

}  // namespace
}  // namespace shell::auth
