/*
 * Builds and checks datagrams made of a payload followed by a fixed-size trailer that ends in the
 * tag. Sealer's three public ways to seal share SealKindOf, which writes the trailer with the next
 * counter and then computes the tag. Open reads the same layout back, checks the form, finds the
 * key by its id and verifies the tag last. A proof's payload carries the session and counter of
 * the challenge it answers, written by Prove and read by ProvedChallenge.
 */
#include "shell/auth/SealedDatagram.h"

#include <algorithm>

#include "shell/auth/Random.h"

namespace shell::auth {

namespace {

// Offsets within the trailer.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kVersionAt = 2;
constexpr std::size_t kKindAt = 3;
constexpr std::size_t kKeyIdAt = 4;
constexpr std::size_t kSessionAt = 6;
constexpr std::size_t kCounterAt = 14;
constexpr std::size_t kTagAt = 22;
// The fields lie end to end: 2 bytes of magic, 1 of version, 1 of kind, 2 of key id, 8 of session
// and 8 of counter make 22, and the 16-byte tag brings the trailer to 38.
static_assert(kTagAt + kTagBytes == kTrailerBytes);

constexpr std::size_t kSourceBytes = 6;

// Writes big-endian from the last byte backwards: 0x1234 in 2 bytes becomes 12 34. Higher bytes
// that do not fit are dropped.
void PutNumber(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = bytes; i-- > 0;) {
        at[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

std::uint64_t GetNumber(const std::uint8_t* at, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | at[i];
    return value;
}

// The source as the tag covers it: the four address bytes, then the port big-endian.
std::array<std::uint8_t, kSourceBytes> SourceBytes(const Ipv4Endpoint& source) {
    std::array<std::uint8_t, kSourceBytes> bytes{};
    std::copy(source.address.bytes.begin(), source.address.bytes.end(), bytes.begin());
    PutNumber(bytes.data() + 4, source.port, 2);
    return bytes;
}

// The payload length each kind must have; only that of data is chosen by the caller.
std::size_t PayloadBytesOf(SealKind kind, std::size_t dataPayloadBytes) {
    switch (kind) {
        case SealKind::Data: return dataPayloadBytes;
        case SealKind::Challenge: return 0;
        case SealKind::Proof: return kProofPayloadBytes;
    }
    return 0;
}

}  // namespace

std::string_view OpenCauseText(OpenCause cause) {
    switch (cause) {
        case OpenCause::Accepted: return "accepted";
        case OpenCause::NoCode: return "no code";
        case OpenCause::Malformed: return "malformed";
        case OpenCause::UnknownKey: return "unknown key";
        case OpenCause::BadCode: return "bad code";
        case OpenCause::Replay: return "replay";
        case OpenCause::Unconfirmed: return "unconfirmed";
    }
    return "malformed";
}

OpenResult Open(const KeyRing& ring, std::span<const std::uint8_t> datagram, const Ipv4Endpoint& source,
                std::size_t dataPayloadBytes, std::span<const std::uint8_t> context) {
    OpenResult result;
    // A datagram of exactly the bare payload's length is taken as unkeyed before its content is
    // looked at, so it is reported as NoCode and not as a broken trailer.
    if (datagram.size() == dataPayloadBytes) {
        result.cause = OpenCause::NoCode;
        return result;
    }
    if (datagram.size() < kTrailerBytes) return result;
    const std::size_t payloadBytes = datagram.size() - kTrailerBytes;
    const std::uint8_t* trailer = datagram.data() + payloadBytes;
    // The kind is checked against the last enumerator before the cast below, so the switch in
    // PayloadBytesOf meets only known kinds.
    if (trailer[kMagicAt] != kSealMagic[0] || trailer[kMagicAt + 1] != kSealMagic[1] ||
        trailer[kVersionAt] != kSealVersion || trailer[kKindAt] > static_cast<std::uint8_t>(SealKind::Proof)) {
        return result;
    }
    result.kind = static_cast<SealKind>(trailer[kKindAt]);
    // Length and kind must agree: with 20 data bytes, a data datagram is 58 bytes long and a
    // challenge 38.
    if (payloadBytes != PayloadBytesOf(result.kind, dataPayloadBytes)) return result;
    // These fields are filled in before the tag is checked. With UnknownKey or BadCode they are
    // only what the datagram claims.
    result.keyId = static_cast<KeyId>(GetNumber(trailer + kKeyIdAt, 2));
    result.session = GetNumber(trailer + kSessionAt, 8);
    result.counter = GetNumber(trailer + kCounterAt, 8);
    const Key* key = ring.Find(result.keyId);
    if (key == nullptr) {
        result.cause = OpenCause::UnknownKey;
        return result;
    }
    const auto sourceBytes = SourceBytes(source);
    // The tag covers the payload, the trailer up to the tag, the source and the context. Source
    // and context are not in the datagram, so both sides must supply the same bytes or the result
    // is BadCode.
    if (!Mac::Verify(*key, {datagram.first(payloadBytes + kTagAt), sourceBytes, context},
                     datagram.subspan(payloadBytes + kTagAt))) {
        result.cause = OpenCause::BadCode;
        return result;
    }
    result.cause = OpenCause::Accepted;
    // Set only after the tag has matched. It is a view into the caller's datagram, so that buffer
    // must outlive its use.
    result.payload = datagram.first(payloadBytes);
    return result;
}

ChallengeIdentity ProvedChallenge(const OpenResult& proof) {
    if (proof.payload.size() != kProofPayloadBytes) return {};
    return {GetNumber(proof.payload.data(), 8), GetNumber(proof.payload.data() + 8, 8)};
}

// Each Sealer draws its own random session, so a restarted program seals under a new one.
Sealer::Sealer() : session_(RandomSession()) {}

SealedDatagram Sealer::Seal(const Key& key, std::span<const std::uint8_t> payload, const Ipv4Endpoint& source,
                            std::span<const std::uint8_t> context) {
    return SealKindOf(SealKind::Data, key, payload, source, context);
}

// Challenges and proofs are sealed with an empty context, so Open verifies them only when it is
// given an empty context as well.
SealedDatagram Sealer::Challenge(const Key& key, const Ipv4Endpoint& source) {
    return SealKindOf(SealKind::Challenge, key, {}, source, {});
}

SealedDatagram Sealer::Prove(const Key& key, const OpenResult& challenge, const Ipv4Endpoint& source) {
    std::array<std::uint8_t, kProofPayloadBytes> payload{};
    PutNumber(payload.data(), challenge.session, 8);
    PutNumber(payload.data() + 8, challenge.counter, 8);
    return SealKindOf(SealKind::Proof, key, payload, source, {});
}

SealedDatagram Sealer::SealKindOf(SealKind kind, const Key& key, std::span<const std::uint8_t> payload,
                                  const Ipv4Endpoint& source, std::span<const std::uint8_t> context) {
    SealedDatagram sealed;
    // An oversized payload returns before a counter is used and before anything is copied into the
    // fixed buffer.
    if (payload.size() > kMaxSealedPayload) return sealed;
    std::uint8_t* out = sealed.bytes.data();
    std::copy(payload.begin(), payload.end(), out);
    std::uint8_t* trailer = out + payload.size();
    trailer[kMagicAt] = kSealMagic[0];
    trailer[kMagicAt + 1] = kSealMagic[1];
    trailer[kVersionAt] = kSealVersion;
    trailer[kKindAt] = static_cast<std::uint8_t>(kind);
    PutNumber(trailer + kKeyIdAt, key.Id(), 2);
    PutNumber(trailer + kSessionAt, session_, 8);
    // Every kind draws from this one counter, so no two datagrams of a Sealer share a number until
    // it wraps. ReplayGuard's window relies on that.
    PutNumber(trailer + kCounterAt, counter_++, 8);
    const auto sourceBytes = SourceBytes(source);
    // Computed once all the fields before the tag are in place, since it covers them; a later
    // change to any of them would make Verify fail.
    const Tag tag =
        Mac::Compute(key, {std::span<const std::uint8_t>(out, payload.size() + kTagAt), sourceBytes, context});
    std::copy(tag.begin(), tag.end(), trailer + kTagAt);
    sealed.size = payload.size() + kTrailerBytes;
    return sealed;
}

}  // namespace shell::auth
