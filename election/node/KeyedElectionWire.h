#pragma once
// The election's datagrams under the shared key, without sockets: what the transport sends
// sealed, and what it does with each datagram it receives before the node may see it.
//
// A message goes out as its four bytes followed by the seal's trailer. A received datagram is
// opened and checked against the replay rule: only an accepted message of a confirmed session
// reaches the node. A datagram of a session not confirmed yet is not used; its sender is
// challenged, and its proof confirms the session. A challenge from a peer is answered with a
// proof. Every answer goes back to the source's election port, unicast.
//
// A node announces itself with a hello (a sealed message of a type the election does not know,
// so the node never acts on it): broadcast once when its endpoints open, so that every peer
// challenges it and confirms its session before its first heartbeat or trigger, and sent to each
// peer whose session it has just confirmed, so that the peer confirms its session in turn. Without
// the hello the first message of every node after a start would be spent on the challenge, and a
// group that starts together would have each node stand and become Master unheard.
//
// Refusals are counted by cause and sender; a datagram made with a key not held is a key
// mismatch, said as such and never used.
//
// During a rollout a sender that also sends unsigned sends each message sealed, then plain. A
// receiver that takes unsigned ones takes the plain copy of a message it has just used sealed
// from the same address (within kPlainCopyMs) as that copy, and drops it without a word: so each
// message is handled once, and a plain datagram forged in the name of a keyed host right after
// its own message changes nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "election/node/ElectionMessage.h"
#include "shell/auth/ChallengeAnswers.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/auth/RefusalLog.h"
#include "shell/auth/ReplayGuard.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"

namespace election {

// The hello's messageType: neither a heartbeat nor a trigger.
inline constexpr std::uint32_t kHelloMessageType = 2;
// A sealed message: the four bytes and the trailer.
inline constexpr std::size_t kSealedMessageSize = kElectionMessageSize + shell::auth::kTrailerBytes;
// How long after a sealed message from an address a plain one from it counts as its copy.
inline constexpr std::int64_t kPlainCopyMs = 1000;

// What one received datagram gives.
struct KeyedReceipt {
    // The message's four bytes, to be read as an unkeyed datagram's; nothing when none is used.
    std::optional<ElectionMessage> message;
    // A challenge, proof or hello for the source's election port; empty when none is due.
    shell::auth::SealedDatagram answer;
    // A refusal or key mismatch line to report; empty when none is due.
    std::string line;
};

class KeyedElectionWire {
public:
    // `policy` stays the program's: a reread of the key file changes its ring in place.
    explicit KeyedElectionWire(const shell::auth::KeyPolicy& policy) : policy_(policy) {}
    // With a session of its own instead of a random one (tests).
    KeyedElectionWire(const shell::auth::KeyPolicy& policy, std::uint64_t session)
        : policy_(policy), sealer_(session) {}

    // This node's sending endpoint as its peers see it, which every seal covers.
    void SetOwn(const shell::Ipv4Endpoint& own) { own_ = own; }
    const shell::Ipv4Endpoint& Own() const { return own_; }

    // The sealed form of a message or of the hello; empty without a key.
    shell::auth::SealedDatagram Seal(const ElectionMessage& message);
    shell::auth::SealedDatagram Hello();

    // `datagram` holds the first bytes of a datagram of `wholeSize` bytes from `source`; `nowMs`
    // is a monotonic clock.
    KeyedReceipt Receive(std::span<const std::uint8_t> datagram, std::size_t wholeSize,
                         const shell::Ipv4Endpoint& source, std::int64_t nowMs);

    const shell::auth::RefusalLog& Refusals() const { return refusals_; }
    std::uint64_t Session() const { return sealer_.Session(); }

private:
    std::string Refuse(const shell::Ipv4Endpoint& source, shell::auth::OpenCause cause, std::int64_t nowMs);
    bool IsPlainCopy(const shell::Ipv4Address& source, std::int64_t nowMs) const;
    void NoteSealedMessage(const shell::Ipv4Address& source, std::int64_t nowMs);
    void Admit(const shell::Ipv4Endpoint& source, const shell::auth::OpenResult& opened, std::int64_t nowMs,
               KeyedReceipt& receipt);

    const shell::auth::KeyPolicy& policy_;
    shell::auth::Sealer sealer_;
    shell::Ipv4Endpoint own_{};
    shell::auth::ReplayGuard guard_;
    shell::auth::ChallengeAnswers answers_;
    shell::auth::RefusalLog refusals_;
    // The addresses whose sealed messages were used last, and when; the oldest gives way.
    struct SealedHeard {
        shell::Ipv4Address source;
        std::int64_t atMs = 0;
        bool used = false;
    };
    static constexpr std::size_t kSealedHeardSlots = 256;
    std::array<SealedHeard, kSealedHeardSlots> sealedHeard_{};
};

}  // namespace election
