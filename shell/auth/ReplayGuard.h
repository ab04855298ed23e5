#pragma once
// The receiver's rule against replays, without clocks shared between hosts and without state on
// disk, across restarts of either side. Per sender (address and port) it keeps the one session
// it has confirmed and a window of the last kWindow counters of it:
//  - data of the confirmed session is used once: a counter above the highest seen, or within
//    the window and not seen yet; anything else is a Replay;
//  - data of any other session is not used (Unconfirmed): the sender is challenged (at most once
//    per kChallengePeriodMs), and its proof, sealed in its current session, confirms that session
//    with every counter up to the proof's taken as seen. A recording of an old session cannot
//    answer the challenge, and when the proof names another session than the one challenged,
//    that one is known to be old: its datagrams are Replays from then on;
//  - a proof that answers no challenge outstanding is a Replay.
// The table holds kMaxSenders senders; a new one takes the place of the one heard from least
// recently (who then needs a new challenge). Only datagrams that verified reach it, so only a
// holder of the key can take a place.

#include <array>
#include <cstddef>
#include <cstdint>

#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"

namespace shell::auth {

struct GuardVerdict {
    // Accepted (data: use it; proof: the session is confirmed), Replay (refused) or Unconfirmed
    // (data not used, not a refusal).
    OpenCause cause = OpenCause::Unconfirmed;
    // A challenge to send to the sender; empty when none is due.
    SealedDatagram challenge;
    // A proof showed that the session last challenged was an old one: one replay found.
    bool staleSessionFound = false;
};

// What the guard answers with: the receiver's own sealer, signing key and address as the
// senders see it.
struct GuardReply {
    Sealer& sealer;
    const Key& signer;
    Ipv4Endpoint own;
};

class ReplayGuard {
public:
    static constexpr std::size_t kMaxSenders = 1024;
    static constexpr std::uint64_t kWindow = 64;
    static constexpr std::int64_t kChallengePeriodMs = 1000;

    // `opened` is an Accepted data or proof datagram from `sender`; `nowMs` a monotonic clock.
    GuardVerdict Admit(const Ipv4Endpoint& sender, const OpenResult& opened, std::int64_t nowMs,
                       const GuardReply& reply);

    // Forgets every sender (tests).
    void Clear();
    std::size_t Senders() const { return used_; }

private:
    struct Entry {
        Ipv4Endpoint sender;
        bool confirmed = false;
        std::uint64_t session = 0;
        std::uint64_t highest = 0;
        std::uint64_t seen = 0;  // bit i: counter highest - i was used
        bool challengeOutstanding = false;
        std::uint64_t challengeSession = 0;  // the challenge's own session and counter
        std::uint64_t challengeCounter = 0;
        std::uint64_t challengedSession = 0;  // the sender's session that caused it
        bool challengedOnce = false;
        std::int64_t lastChallengeMs = 0;
        bool staleKnown = false;
        std::uint64_t staleSession = 0;
        std::int64_t lastHeardMs = 0;
    };

    Entry& EntryFor(const Ipv4Endpoint& sender, std::int64_t nowMs);
    GuardVerdict AdmitData(Entry& entry, const OpenResult& opened, std::int64_t nowMs, const GuardReply& reply);
    GuardVerdict AdmitProof(Entry& entry, const OpenResult& opened);

    std::array<Entry, kMaxSenders> entries_{};
    std::size_t used_ = 0;
};

}  // namespace shell::auth
