#pragma once
// A keyed datagram: the unkeyed payload, byte for byte, then a trailer
//
//     "NK" | version 1 | kind | key id (2) | session (8) | counter (8) | tag (16)
//
// (numbers big-endian). The tag is the MAC of the payload, the trailer up to the tag, the
// sender's IPv4 address and port as the receiver sees them (so a datagram sent again from
// another address does not verify) and an optional context the receiver knows on its own (a
// directory answer is bound to the request it answers). The session is drawn at random when the
// sender starts and the counter grows by one for each datagram it seals, so each datagram a
// sender makes is unique; ReplayGuard uses both to refuse one that comes again.
//
// Three kinds: data (the program's own datagram), challenge (a receiver asks a sender it has not
// confirmed to prove its current session; no payload, so never larger than the datagram that
// caused it) and proof (the sender's answer, sealed in its current session, whose payload is the
// challenge's session and counter: a challenge is never made twice, so a proof cannot be reused).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/auth/KeyRing.h"
#include "shell/auth/Mac.h"
#include "shell/net/Ipv4.h"

namespace shell::auth {

inline constexpr std::array<std::uint8_t, 2> kSealMagic{'N', 'K'};
inline constexpr std::uint8_t kSealVersion = 1;
inline constexpr std::size_t kTrailerBytes = 2 + 1 + 1 + 2 + 8 + 8 + kTagBytes;
inline constexpr std::size_t kProofPayloadBytes = 16;
// The largest payload a program seals (the directory's datagrams are 50 bytes).
inline constexpr std::size_t kMaxSealedPayload = 64;
inline constexpr std::size_t kMaxSealedBytes = kMaxSealedPayload + kTrailerBytes;

enum class SealKind : std::uint8_t { Data = 0, Challenge = 1, Proof = 2 };

// Why a datagram is or is not used. Unconfirmed is no refusal: the sender's session is not
// confirmed yet, so the datagram is not used and the sender is challenged.
enum class OpenCause : std::uint8_t { Accepted, NoCode, Malformed, UnknownKey, BadCode, Replay, Unconfirmed };

// "no code", "malformed", "unknown key", "bad code", "replay", as the refusal lines say it.
std::string_view OpenCauseText(OpenCause cause);

struct SealedDatagram {
    std::array<std::uint8_t, kMaxSealedBytes> bytes{};
    std::size_t size = 0;  // 0: nothing to send

    std::span<const std::uint8_t> View() const { return {bytes.data(), size}; }
};

struct OpenResult {
    OpenCause cause = OpenCause::Malformed;
    SealKind kind = SealKind::Data;
    std::span<const std::uint8_t> payload;  // within the datagram given to Open
    KeyId keyId = 0;                        // also for UnknownKey and BadCode
    std::uint64_t session = 0;
    std::uint64_t counter = 0;

    bool Accepted() const { return cause == OpenCause::Accepted; }
};

// Checks a received datagram and returns its payload. `dataPayloadBytes` is the size of the
// program's own datagram: a datagram of exactly that size carries no code (NoCode); a data
// datagram whose payload has another size, a challenge with a payload, a proof whose payload is
// not kProofPayloadBytes, an unknown magic, version or kind is Malformed; a key id not in `ring`
// is UnknownKey; a tag that does not verify (also for another source or context) is BadCode.
[[nodiscard]] OpenResult Open(const KeyRing& ring, std::span<const std::uint8_t> datagram, const Ipv4Endpoint& source,
                              std::size_t dataPayloadBytes, std::span<const std::uint8_t> context = {});

// The challenge a proof answers: the challenge's own session and counter, from the proof's
// payload (an Accepted proof).
struct ChallengeIdentity {
    std::uint64_t session = 0;
    std::uint64_t counter = 0;

    friend bool operator==(const ChallengeIdentity&, const ChallengeIdentity&) = default;
};
ChallengeIdentity ProvedChallenge(const OpenResult& proof);

// One sender's session: what it seals is numbered from 0 within a session drawn at start.
class Sealer {
public:
    Sealer();  // a random session
    explicit Sealer(std::uint64_t session) : session_(session) {}

    std::uint64_t Session() const { return session_; }
    std::uint64_t NextCounter() const { return counter_; }

    // `source` is this sender's address and port as the receiver will see them. A payload longer
    // than kMaxSealedPayload gives an empty datagram.
    SealedDatagram Seal(const Key& key, std::span<const std::uint8_t> payload, const Ipv4Endpoint& source,
                        std::span<const std::uint8_t> context = {});
    SealedDatagram Challenge(const Key& key, const Ipv4Endpoint& source);
    // The proof for an opened challenge.
    SealedDatagram Prove(const Key& key, const OpenResult& challenge, const Ipv4Endpoint& source);

private:
    SealedDatagram SealKindOf(SealKind kind, const Key& key, std::span<const std::uint8_t> payload,
                              const Ipv4Endpoint& source, std::span<const std::uint8_t> context);

    std::uint64_t session_;
    std::uint64_t counter_ = 0;
};

}  // namespace shell::auth
