#pragma once
// The sender's side of a challenge: it proves its current session to a receiver that asks. A
// challenge is answered once: only one of a later counter than the last answered from the same
// challenger session, and at most one per kAnswerPeriodMs per challenger, so a recorded challenge
// sent again makes no proof and a flood of them makes few.

#include <array>
#include <cstddef>
#include <cstdint>

#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"

namespace shell::auth {

class ChallengeAnswers {
public:
    static constexpr std::size_t kMaxChallengers = 64;
    static constexpr std::int64_t kAnswerPeriodMs = 500;

    // `challenge` is an Accepted challenge from `challenger`; `own` is this sender's address as
    // the challenger sees it. The proof to send back, or an empty datagram.
    SealedDatagram Answer(const Ipv4Endpoint& challenger, const OpenResult& challenge, std::int64_t nowMs,
                          Sealer& sealer, const Key& signer, const Ipv4Endpoint& own);

private:
    struct Entry {
        Ipv4Endpoint challenger;
        bool used = false;
        std::uint64_t session = 0;
        std::uint64_t counter = 0;
        std::int64_t lastAnswerMs = 0;
    };
    std::array<Entry, kMaxChallengers> entries_{};
};

}  // namespace shell::auth
