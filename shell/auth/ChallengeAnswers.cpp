/*
 * Decides whether a challenge earns a proof, from a fixed table with one entry per challenger
 * endpoint. An unknown challenger takes a free entry or else the least recently answered one, and
 * the challenge is recorded before the Sealer is asked for the proof.
 */
#include "shell/auth/ChallengeAnswers.h"

namespace shell::auth {

SealedDatagram ChallengeAnswers::Answer(const Ipv4Endpoint& challenger, const OpenResult& challenge, std::int64_t nowMs,
                                        Sealer& sealer, const Key& signer, const Ipv4Endpoint& own) {
    Entry* entry = nullptr;
    Entry* oldest = &entries_[0];
    for (Entry& candidate : entries_) {
        if (candidate.used && candidate.challenger == challenger) {
            entry = &candidate;
            break;
        }
        if (!candidate.used) {
            // Once `oldest` is a free entry neither branch moves it again, so the first free one
            // wins.
            if (oldest->used) oldest = &candidate;
        } else if (oldest->used && candidate.lastAnswerMs < oldest->lastAnswerMs) {
            oldest = &candidate;
        }
    }
    if (entry != nullptr) {
        const bool later = challenge.session != entry->session || challenge.counter > entry->counter;
        // After an answer at 1000 ms, a later counter is refused at 1499 and answered at 1500; a
        // refusal leaves the entry unchanged.
        if (!later || nowMs - entry->lastAnswerMs < kAnswerPeriodMs) return {};
    } else {
        entry = oldest;
        entry->used = true;
        entry->challenger = challenger;
    }
    entry->session = challenge.session;
    entry->counter = challenge.counter;
    entry->lastAnswerMs = nowMs;
    return sealer.Prove(signer, challenge, own);
}

}  // namespace shell::auth
