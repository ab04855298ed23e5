/*
 * Proves to each end of a game connection that the other holds the shared key, before any record
 * flows. The client makes a HELLO, then checks the server's CHALLENGE and answers with a PROOF;
 * the server is a state machine that Feed drives with incoming bytes. Its caller reads Wanted()
 * bytes, feeds them, and sends Challenge() followed by ChallengeSent() when the state asks for it.
 * Both sides build their tags from the same helpers, so a change to a label, an offset or the
 * endpoint layout must reach both at once.
 */
#include "game/protocol/GameHandshake.h"

#include <algorithm>
#include <cstring>

namespace game {
namespace {

constexpr std::string_view kServerLabel = "server";
constexpr std::string_view kClientLabel = "client";
constexpr std::size_t kKeyIdOffset = kHandshakeMagicSize;
// HELLO and CHALLENGE share the layout up to the end of the nonce: magic at 0, key id at 4, nonce
// at 6. The CHALLENGE's tag follows at 22.
constexpr std::size_t kNonceOffset = kKeyIdOffset + 2;
constexpr std::size_t kChallengeTagOffset = kNonceOffset + shell::auth::kNonceBytes;
constexpr std::size_t kEndpointBytes = 6;

using EndpointBytes = std::array<std::uint8_t, 2 * kEndpointBytes>;

// A view, not a copy: the text must outlive its use. The labels do, being literals.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The order is client then server whichever side calls, or the two sides would compute different
// tags. Port 8000 (0x1F40) is written as 1F 40.
EndpointBytes PutEndpoints(const HandshakeEndpoints& endpoints) {
    EndpointBytes bytes{};
    std::size_t offset = 0;
    for (const shell::Ipv4Endpoint* endpoint : {&endpoints.client, &endpoints.server}) {
        std::copy(endpoint->address.bytes.begin(), endpoint->address.bytes.end(), bytes.begin() + offset);
        bytes[offset + 4] = static_cast<std::uint8_t>(endpoint->port >> 8);
        bytes[offset + 5] = static_cast<std::uint8_t>(endpoint->port & 0xFFu);
        offset += kEndpointBytes;
    }
    return bytes;
}

// The size test comes first, so a short input is answered with false and never read past its end.
bool HasMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kHandshakeMagicSize &&
           std::memcmp(bytes.data(), kHandshakeMagic.data(), kHandshakeMagicSize) == 0;
}

void PutMagicAndId(std::span<std::uint8_t> out, shell::auth::KeyId id) {
    std::memcpy(out.data(), kHandshakeMagic.data(), kHandshakeMagicSize);
    out[kKeyIdOffset] = static_cast<std::uint8_t>(id >> 8);
    out[kKeyIdOffset + 1] = static_cast<std::uint8_t>(id & 0xFFu);
}

// Does not check the length, so callers must hold at least 6 bytes: ReadChallenge tests the exact
// size first, and OnHello runs only once all 22 bytes are in.
shell::auth::KeyId GetId(std::span<const std::uint8_t> bytes) {
    return static_cast<shell::auth::KeyId>((bytes[kKeyIdOffset] << 8) | bytes[kKeyIdOffset + 1]);
}

}  // namespace

shell::auth::OpenCause ToOpenCause(HandshakeCause cause) {
    switch (cause) {
        case HandshakeCause::Accepted: return shell::auth::OpenCause::Accepted;
        case HandshakeCause::NoCode: return shell::auth::OpenCause::NoCode;
        case HandshakeCause::Malformed: return shell::auth::OpenCause::Malformed;
        case HandshakeCause::UnknownKey: return shell::auth::OpenCause::UnknownKey;
        case HandshakeCause::BadCode: return shell::auth::OpenCause::BadCode;
    }
    // Reached only by a value outside the enumeration, which is then counted as malformed.
    return shell::auth::OpenCause::Malformed;
}

std::string_view HandshakeCauseText(HandshakeCause cause) {
    switch (cause) {
        case HandshakeCause::Accepted: return "accepted";
        case HandshakeCause::NoCode: return "no code";
        case HandshakeCause::Malformed: return "malformed";
        case HandshakeCause::UnknownKey: return "unknown key";
        case HandshakeCause::BadCode: return "bad code";
    }
    return "malformed";
}

// The ring is kept by reference, the endpoints and the nonce are copied. The nonce has to be the
// same in Hello and ReadChallenge, because the server's tag covers it.
ClientHandshake::ClientHandshake(const shell::auth::KeyRing& ring, const HandshakeEndpoints& endpoints,
                                 const shell::auth::Nonce& clientNonce)
    : ring_(ring), endpoints_(endpoints), clientNonce_(clientNonce) {}

HelloBytes ClientHandshake::Hello() const {
    HelloBytes hello{};
    // Without a signing key the id goes out as 0, and ReadChallenge later ends in UnknownKey.
    PutMagicAndId(hello, ring_.Signer() ? ring_.Signer()->Id() : 0);
    std::copy(clientNonce_.begin(), clientNonce_.end(), hello.begin() + kNonceOffset);
    return hello;
}

HandshakeCause ClientHandshake::ReadChallenge(std::span<const std::uint8_t> challenge, ProofBytes& proof) const {
    const shell::auth::Key* signer = ring_.Signer();
    // The exact size makes the fixed offsets below valid.
    if (challenge.size() != kChallengeSize || !HasMagic(challenge)) return HandshakeCause::Malformed;
    if (signer == nullptr) return HandshakeCause::UnknownKey;
    // The server answers with the key the client named, or not at all.
    if (GetId(challenge) != signer->Id()) return HandshakeCause::Malformed;
    // Each side's tag covers the other's fresh nonce first: it answers that value.
    const auto serverNonce = challenge.subspan(kNonceOffset, shell::auth::kNonceBytes);
    const EndpointBytes endpoints = PutEndpoints(endpoints_);
    // The server's tag is verified before the client's own is computed, so a peer that fails this
    // test gets no PROOF, and `proof` is left untouched on every result but Accepted.
    if (!shell::auth::Mac::Verify(*signer, {Bytes(kServerLabel), clientNonce_, serverNonce, endpoints},
                                  challenge.subspan(kChallengeTagOffset, shell::auth::kTagBytes))) {
        return HandshakeCause::BadCode;
    }
    const shell::auth::Tag tag =
        shell::auth::Mac::Compute(*signer, {Bytes(kClientLabel), serverNonce, clientNonce_, endpoints});
    std::memcpy(proof.data(), kHandshakeMagic.data(), kHandshakeMagicSize);
    std::copy(tag.begin(), tag.end(), proof.begin() + kHandshakeMagicSize);
    return HandshakeCause::Accepted;
}

ServerHandshake::ServerHandshake(const shell::auth::KeyRing& ring, bool acceptUnsigned,
                                 const HandshakeEndpoints& endpoints, const shell::auth::Nonce& serverNonce)
    : ring_(ring), acceptUnsigned_(acceptUnsigned), endpoints_(endpoints), serverNonce_(serverNonce) {
    // An empty ring settles the matter whatever acceptUnsigned says: Wanted() is 0 from the start
    // and StartBytes() is empty.
    if (ring_.Empty()) state_ = State::AdmittedPlain;
}

// filled_ carries over from the start to the HELLO, whose first four bytes are the magic already
// read: 4 are wanted first, then 22 - 4 = 18. The PROOF counts from zero again.
std::size_t ServerHandshake::Wanted() const {
    switch (state_) {
        case State::ReadingStart: return kHandshakeMagicSize - filled_;
        case State::ReadingHello: return kHelloSize - filled_;
        case State::ReadingProof: return kProofSize - filled_;
        default: return 0;
    }
}

// Moves on by at most one state per call, so the caller must offer the rest again. Given a whole
// HELLO of 22 bytes at once, it takes 4, and the next call takes the other 18.
std::size_t ServerHandshake::Feed(std::span<const std::uint8_t> bytes) {
    const std::size_t taken = std::min(Wanted(), bytes.size());
    std::copy_n(bytes.begin(), taken, received_.begin() + filled_);
    filled_ += taken;
    if (Wanted() == 0) {
        switch (state_) {
            case State::ReadingStart: OnStart(); break;
            case State::ReadingHello: OnHello(); break;
            case State::ReadingProof: OnProof(); break;
            default: break;
        }
    }
    return taken;
}

void ServerHandshake::OnStart() {
    // The four bytes stay in received_ either way: as the head of the HELLO, or as StartBytes()
    // for a plain client.
    if (HasMagic(std::span(received_).first(filled_))) {
        state_ = State::ReadingHello;
        return;
    }
    if (acceptUnsigned_) {
        state_ = State::AdmittedPlain;
        return;
    }
    Refuse(HandshakeCause::NoCode);
}

void ServerHandshake::OnHello() {
    // Kept for OnProof, since a PROOF carries no key id.
    keyId_ = GetId(received_);
    const shell::auth::Key* key = ring_.Find(keyId_);
    if (key == nullptr) {
        Refuse(HandshakeCause::UnknownKey);
        return;
    }
    // Copied out because the PROOF will overwrite received_.
    std::copy_n(received_.begin() + kNonceOffset, shell::auth::kNonceBytes, clientNonce_.begin());
    PutMagicAndId(challenge_, keyId_);
    std::copy(serverNonce_.begin(), serverNonce_.end(), challenge_.begin() + kNonceOffset);
    const shell::auth::Tag tag =
        shell::auth::Mac::Compute(*key, {Bytes(kServerLabel), clientNonce_, serverNonce_, PutEndpoints(endpoints_)});
    std::copy(tag.begin(), tag.end(), challenge_.begin() + kChallengeTagOffset);
    state_ = State::SendChallenge;
}

void ServerHandshake::ChallengeSent() {
    // Outside SendChallenge the call does nothing, so a repeated one cannot drop a PROOF that is
    // partly read.
    if (state_ != State::SendChallenge) return;
    // Still 22 from the HELLO. Without the reset, Wanted() would compute 20 - 22 in unsigned
    // arithmetic and wrap to a huge number.
    filled_ = 0;
    state_ = State::ReadingProof;
}

void ServerHandshake::OnProof() {
    // received_ is sized for 38 bytes, so the view is cut to the PROOF's 20; otherwise the tag
    // below would have the wrong length.
    const std::span<const std::uint8_t> proof = std::span(received_).first(kProofSize);
    if (!HasMagic(proof)) {
        Refuse(HandshakeCause::Malformed);
        return;
    }
    const shell::auth::Key* key = ring_.Find(keyId_);
    const EndpointBytes endpoints = PutEndpoints(endpoints_);
    // Label and nonce order mirror what ReadChallenge computes. A key no longer found in the ring
    // is reported as BadCode here, unlike in OnHello.
    if (key == nullptr || !shell::auth::Mac::Verify(*key, {Bytes(kClientLabel), serverNonce_, clientNonce_, endpoints},
                                                    proof.subspan(kHandshakeMagicSize))) {
        Refuse(HandshakeCause::BadCode);
        return;
    }
    state_ = State::Admitted;
}

void ServerHandshake::Refuse(HandshakeCause cause) {
    // Until this is set the cause reads Accepted, even in the middle of a handshake, so Cause()
    // means something only once the state is Refused.
    cause_ = cause;
    state_ = State::Refused;
}

}  // namespace game
