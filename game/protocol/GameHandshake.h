#pragma once
// The game connection's challenge-response with a shared key, before the first record. Each
// side draws a fresh nonce and proves that it holds the key by a code over both nonces and the
// connection's two endpoints, under a label of its own role, so that neither side's proof can
// be played back as the other's or on another connection:
//   client HELLO      22 bytes: "NKH1", key id (big-endian), client nonce
//   server CHALLENGE  38 bytes: "NKH1", key id, server nonce,
//                               tag(key, "server" || client nonce || server nonce || endpoints)
//   client PROOF      20 bytes: "NKH1", tag(key, "client" || server nonce || client nonce || endpoints)
// Endpoints: the client's address and port, then the server's, each 4 + 2 bytes in network
// order. A side that fails closes the connection; the server sends no record before a valid
// PROOF. A plain record never starts with "NKH1" (its first four bytes are a small type), so a
// server that also takes unkeyed clients tells the two apart by those bytes.
//
// Pure logic: the nonces come from the caller, bytes from memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/auth/KeyRing.h"
#include "shell/auth/Mac.h"
#include "shell/auth/Random.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"

namespace game {

inline constexpr std::string_view kHandshakeMagic = "NKH1";
inline constexpr std::size_t kHandshakeMagicSize = 4;
inline constexpr std::size_t kHelloSize = kHandshakeMagicSize + 2 + shell::auth::kNonceBytes;
inline constexpr std::size_t kChallengeSize = kHelloSize + shell::auth::kTagBytes;
inline constexpr std::size_t kProofSize = kHandshakeMagicSize + shell::auth::kTagBytes;

using HelloBytes = std::array<std::uint8_t, kHelloSize>;
using ChallengeBytes = std::array<std::uint8_t, kChallengeSize>;
using ProofBytes = std::array<std::uint8_t, kProofSize>;

// The connection as both sides see it (no address translation on a LAN).
struct HandshakeEndpoints {
    shell::Ipv4Endpoint client;
    shell::Ipv4Endpoint server;
};

// Why a handshake was refused; the names match the datagrams' causes.
enum class HandshakeCause {
    Accepted,
    NoCode,      // the client began with a plain record and unkeyed clients are not taken
    Malformed,   // not the handshake's form (wrong magic, or a key id other than the one sent)
    UnknownKey,  // a key id this side does not hold
    BadCode,     // the tag does not verify
};

std::string_view HandshakeCauseText(HandshakeCause cause);
// The same cause as the refusal log counts it.
shell::auth::OpenCause ToOpenCause(HandshakeCause cause);

// The client's side: HELLO, then it reads the CHALLENGE and makes the PROOF.
class ClientHandshake {
public:
    // `ring` must hold a key and outlive the handshake.
    ClientHandshake(const shell::auth::KeyRing& ring, const HandshakeEndpoints& endpoints,
                    const shell::auth::Nonce& clientNonce);

    HelloBytes Hello() const;
    // The server's 38 bytes; on Accepted `proof` holds what to send.
    [[nodiscard]] HandshakeCause ReadChallenge(std::span<const std::uint8_t> challenge, ProofBytes& proof) const;

private:
    const shell::auth::KeyRing& ring_;
    HandshakeEndpoints endpoints_;
    shell::auth::Nonce clientNonce_;
};

// The server's side, fed the bytes of the connection as they arrive. It asks only for the bytes
// it still needs (Wanted), so a record that follows the PROOF stays on the socket.
class ServerHandshake {
public:
    enum class State {
        ReadingStart,  // the first four bytes decide: "NKH1" or a plain record
        ReadingHello,
        SendChallenge,  // Challenge() is to be sent, then ChallengeSent()
        ReadingProof,
        Admitted,       // keyed and proven: records flow
        AdmittedPlain,  // an unkeyed client taken in a rollout: StartBytes() begin its first record
        Refused,        // Cause() says why; close without a record
    };

    // `ring` may be empty (no key: AdmittedPlain at once, nothing read) and must outlive it.
    ServerHandshake(const shell::auth::KeyRing& ring, bool acceptUnsigned, const HandshakeEndpoints& endpoints,
                    const shell::auth::Nonce& serverNonce);

    State Current() const { return state_; }
    HandshakeCause Cause() const { return cause_; }
    // How many more bytes the current state reads (0 when it reads none).
    std::size_t Wanted() const;
    // Takes at most Wanted() bytes and returns how many it took.
    std::size_t Feed(std::span<const std::uint8_t> bytes);
    const ChallengeBytes& Challenge() const { return challenge_; }
    void ChallengeSent();
    // The bytes read before an unkeyed client was recognised (the start of its first record).
    std::span<const std::uint8_t> StartBytes() const { return std::span(received_).first(filled_); }

private:
    void OnStart();
    void OnHello();
    void OnProof();
    void Refuse(HandshakeCause cause);

    const shell::auth::KeyRing& ring_;
    bool acceptUnsigned_;
    HandshakeEndpoints endpoints_;
    shell::auth::Nonce serverNonce_;
    shell::auth::Nonce clientNonce_{};
    shell::auth::KeyId keyId_ = 0;
    State state_ = State::ReadingStart;
    HandshakeCause cause_ = HandshakeCause::Accepted;
    std::array<std::uint8_t, kChallengeSize> received_{};
    std::size_t filled_ = 0;
    ChallengeBytes challenge_{};
};

}  // namespace game
