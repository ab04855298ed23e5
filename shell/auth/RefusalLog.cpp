/*
 * Counts refusals and decides which of them are worth a line. Note maps the cause to a table
 * index, raises the totals and the sender's own counts, then returns a line or nothing. The totals
 * live apart from the sender entries, so they keep their value when an entry is given to another
 * sender.
 */
#include "shell/auth/RefusalLog.h"

namespace shell::auth {

namespace {

// The index of a refusal cause in the tables; kRefusalCauses for a cause that is no refusal.
std::size_t CauseIndex(OpenCause cause) {
    switch (cause) {
        case OpenCause::NoCode: return 0;
        case OpenCause::Malformed: return 1;
        case OpenCause::UnknownKey: return 2;
        case OpenCause::BadCode: return 3;
        case OpenCause::Replay: return 4;
        case OpenCause::Accepted:
        case OpenCause::Unconfirmed: break;
    }
    // One past the last valid index: callers must compare with kRefusalCauses before they use the
    // result on a table.
    return kRefusalCauses;
}

}  // namespace

// Finds the sender's entry or makes one. Slots fill from the front and are not freed, so the first
// unused one ends the search. In a full table the entry with the smallest lastHeardMs is wiped,
// and with it that sender's counts and line times: its next refusal is written at once, as a first
// one.
RefusalLog::Entry& RefusalLog::EntryFor(const Ipv4Address& sender, std::int64_t nowMs) {
    Entry* oldest = &entries_[0];
    for (Entry& entry : entries_) {
        if (!entry.used) {
            oldest = &entry;
            break;
        }
        if (entry.sender == sender) {
            entry.lastHeardMs = nowMs;
            return entry;
        }
        if (entry.lastHeardMs < oldest->lastHeardMs) oldest = &entry;
    }
    *oldest = Entry{};
    oldest->used = true;
    oldest->sender = sender;
    oldest->lastHeardMs = nowMs;
    return *oldest;
}

std::optional<std::string> RefusalLog::Note(const Ipv4Address& sender, OpenCause cause, std::int64_t nowMs) {
    const std::size_t index = CauseIndex(cause);
    if (index == kRefusalCauses) return std::nullopt;
    ++total_;
    ++totals_[index];
    Entry& entry = EntryFor(sender, nowMs);
    ++entry.counts[index];
    ++entry.unreported[index];
    if (entry.lined[index] && nowMs - entry.lastLineMs[index] < kLinePeriodMs) return std::nullopt;
    std::string line(kRefusedLinePrefix);
    line += FormatDotted(sender);
    line += ": ";
    line += OpenCauseText(cause);
    // The count includes the present refusal. After a line at 0 ms, refusals at 10000 and 20000
    // are silent, and one at 60000 writes "(3 since last)".
    if (entry.lined[index]) {
        line += " (";
        line += std::to_string(entry.unreported[index]);
        line += " since last)";
    }
    entry.lined[index] = true;
    entry.lastLineMs[index] = nowMs;
    entry.unreported[index] = 0;
    return line;
}

std::optional<std::string> RefusalLog::NoteKeyMismatch(const Ipv4Address& sender, KeyId id, std::int64_t nowMs) {
    // A mismatch refreshes the sender's entry but raises no count, and its period runs apart from
    // those of the refusal causes.
    Entry& entry = EntryFor(sender, nowMs);
    if (entry.mismatchLined && nowMs - entry.lastMismatchMs < kLinePeriodMs) return std::nullopt;
    entry.mismatchLined = true;
    entry.lastMismatchMs = nowMs;
    return std::string(kKeyMismatchPrefix) + FormatDotted(sender) + " uses key " + FormatKeyId(id);
}

std::uint64_t RefusalLog::Count(OpenCause cause) const {
    const std::size_t index = CauseIndex(cause);
    return index == kRefusalCauses ? 0 : totals_[index];
}

std::uint64_t RefusalLog::Count(const Ipv4Address& sender, OpenCause cause) const {
    const std::size_t index = CauseIndex(cause);
    if (index == kRefusalCauses) return 0;
    for (const Entry& entry : entries_) {
        if (entry.used && entry.sender == sender) return entry.counts[index];
    }
    return 0;
}

std::string RefusedStatusText(std::uint64_t total) {
    if (total == 0) return {};
    return std::to_string(total) + " refused";
}

}  // namespace shell::auth
