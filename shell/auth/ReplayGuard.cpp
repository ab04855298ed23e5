/*
 * Decides whether a verified datagram may be used, from one entry per sender. Admit finds the
 * entry and sends proofs and data down separate paths. Data of an unconfirmed session can lead to
 * a challenge, whose identity is stored in the entry. A later proof is matched against it and
 * opens the counter window that further data is checked with.
 */
#include "shell/auth/ReplayGuard.h"

namespace shell::auth {

ReplayGuard::Entry& ReplayGuard::EntryFor(const Ipv4Endpoint& sender, std::int64_t nowMs) {
    Entry* oldest = &entries_[0];
    for (std::size_t i = 0; i < used_; ++i) {
        if (entries_[i].sender == sender) {
            entries_[i].lastHeardMs = nowMs;
            return entries_[i];
        }
        if (entries_[i].lastHeardMs < oldest->lastHeardMs) oldest = &entries_[i];
    }
    // Entries below used_ are the filled ones. When the table is full, the one heard from longest
    // ago is reset whole, so no session or window passes to the new sender.
    Entry* entry = used_ < kMaxSenders ? &entries_[used_++] : oldest;
    *entry = Entry{};
    entry->sender = sender;
    entry->lastHeardMs = nowMs;
    return *entry;
}

GuardVerdict ReplayGuard::Admit(const Ipv4Endpoint& sender, const OpenResult& opened, std::int64_t nowMs,
                                const GuardReply& reply) {
    Entry& entry = EntryFor(sender, nowMs);
    if (opened.kind == SealKind::Proof) return AdmitProof(entry, opened);
    return AdmitData(entry, opened, nowMs, reply);
}

GuardVerdict ReplayGuard::AdmitData(Entry& entry, const OpenResult& opened, std::int64_t nowMs,
                                    const GuardReply& reply) {
    GuardVerdict verdict;
    if (entry.confirmed && opened.session == entry.session) {
        if (opened.counter > entry.highest) {
            const std::uint64_t shift = opened.counter - entry.highest;
            // Bit 0 stands for the highest counter, so a new highest moves the older bits up: from
            // 10 to 13 the bit for 10 goes to position 3. A shift of 64 or more is undefined for a
            // 64-bit value, hence the separate case.
            entry.seen = shift >= kWindow ? 0 : entry.seen << shift;
            entry.seen |= 1;
            entry.highest = opened.counter;
            verdict.cause = OpenCause::Accepted;
            return verdict;
        }
        const std::uint64_t age = entry.highest - opened.counter;
        // The shift is kept below 64 here too. With highest 100, counter 37 has age 63 and can
        // still be taken once; counter 36 has age 64 and is a Replay whatever the bit says.
        const std::uint64_t bit = std::uint64_t{1} << (age < kWindow ? age : 0);
        if (age >= kWindow || (entry.seen & bit) != 0) {
            verdict.cause = OpenCause::Replay;
            return verdict;
        }
        entry.seen |= bit;
        verdict.cause = OpenCause::Accepted;
        return verdict;
    }
    if (entry.staleKnown && opened.session == entry.staleSession) {
        verdict.cause = OpenCause::Replay;
        return verdict;
    }
    verdict.cause = OpenCause::Unconfirmed;
    if (entry.challengedOnce && nowMs - entry.lastChallengeMs < kChallengePeriodMs) return verdict;
    // The identity must be read before Challenge is called, because sealing uses up the counter. A
    // newer challenge overwrites the older one, so only the latest can be answered.
    entry.challengeSession = reply.sealer.Session();
    entry.challengeCounter = reply.sealer.NextCounter();
    verdict.challenge = reply.sealer.Challenge(reply.signer, reply.own);
    entry.challengeOutstanding = true;
    entry.challengedSession = opened.session;
    entry.challengedOnce = true;
    entry.lastChallengeMs = nowMs;
    return verdict;
}

GuardVerdict ReplayGuard::AdmitProof(Entry& entry, const OpenResult& opened) {
    GuardVerdict verdict;
    const ChallengeIdentity answered = ProvedChallenge(opened);
    if (!entry.challengeOutstanding || answered != ChallengeIdentity{entry.challengeSession, entry.challengeCounter}) {
        verdict.cause = OpenCause::Replay;
        return verdict;
    }
    // Cleared on the first match, so the same proof arriving again is a Replay.
    entry.challengeOutstanding = false;
    if (entry.challengedSession != opened.session) {
        entry.staleKnown = true;
        entry.staleSession = entry.challengedSession;
        verdict.staleSessionFound = true;
    }
    // Every counter up to the proof's counts as seen: what the sender sealed before it may be a
    // recording, and its later datagrams carry higher counters.
    entry.confirmed = true;
    entry.session = opened.session;
    entry.highest = opened.counter;
    // All 64 bits set: after a proof with counter 20, data with counter 19 is a Replay and 21 is
    // accepted.
    entry.seen = ~std::uint64_t{0};
    verdict.cause = OpenCause::Accepted;
    return verdict;
}

void ReplayGuard::Clear() {
    for (std::size_t i = 0; i < used_; ++i) entries_[i] = Entry{};
    used_ = 0;
}

}  // namespace shell::auth
