#pragma once
// What a program refused, counted by cause and sender, and the lines it writes about it: one for
// the first refusal of a sender and cause, "Refused datagram from 10.0.0.66: bad code", then at
// most one per kLinePeriodMs per sender and cause with the count since the line before,
// "Refused datagram from 10.0.0.66: bad code (12 since last)". A key mismatch (a datagram made
// with a key this program does not hold) has its own line, once per kLinePeriodMs per sender:
// "Key mismatch: 10.0.0.9 uses key 3f2a". The totals count every refusal; the table of senders is
// bounded, and a new sender takes the place of the one heard from least recently.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/auth/Key.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"

namespace shell::auth {

inline constexpr std::string_view kRefusedLinePrefix = "Refused datagram from ";
inline constexpr std::string_view kKeyMismatchPrefix = "Key mismatch: ";
inline constexpr std::size_t kRefusalCauses = 5;  // NoCode, Malformed, UnknownKey, BadCode, Replay

class RefusalLog {
public:
    static constexpr std::int64_t kLinePeriodMs = 60000;
    static constexpr std::size_t kMaxSenders = 256;

    // One refusal (any cause but Accepted and Unconfirmed) at `nowMs`, a monotonic clock.
    std::optional<std::string> Note(const Ipv4Address& sender, OpenCause cause, std::int64_t nowMs);
    std::optional<std::string> NoteKeyMismatch(const Ipv4Address& sender, KeyId id, std::int64_t nowMs);

    std::uint64_t Total() const { return total_; }
    std::uint64_t Count(OpenCause cause) const;
    std::uint64_t Count(const Ipv4Address& sender, OpenCause cause) const;

private:
    struct Entry {
        Ipv4Address sender;
        bool used = false;
        std::array<std::uint64_t, kRefusalCauses> counts{};
        std::array<std::uint64_t, kRefusalCauses> unreported{};
        std::array<std::int64_t, kRefusalCauses> lastLineMs{};
        std::array<bool, kRefusalCauses> lined{};
        bool mismatchLined = false;
        std::int64_t lastMismatchMs = 0;
        std::int64_t lastHeardMs = 0;
    };

    Entry& EntryFor(const Ipv4Address& sender, std::int64_t nowMs);

    std::array<Entry, kMaxSenders> entries_{};
    std::array<std::uint64_t, kRefusalCauses> totals_{};
    std::uint64_t total_ = 0;
};

// "N refused" for the daemons' systemd status, empty when nothing was refused.
std::string RefusedStatusText(std::uint64_t total);

}  // namespace shell::auth
