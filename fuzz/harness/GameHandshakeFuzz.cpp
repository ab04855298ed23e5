// The game connection's handshake on both sides, with the honest bytes changed by the input.
// Oracle, a model of the rule: the server admits keyed exactly when the HELLO and the PROOF it
// is fed answer each other as a holder of the named key would make them (the model makes that
// proof itself); it admits plain exactly when the first four bytes
// are not "NKH1" and unkeyed clients are taken; a HELLO naming a key it does not hold is
// UnknownKey; it never reads more than the handshake's own bytes. The client accepts the
// CHALLENGE exactly when it is the honest one.

#include <algorithm>
#include <array>
#include <cstring>

#include "fuzz/harness/FuzzInput.h"
#include "game/protocol/GameHandshake.h"
#include "shell/auth/Key.h"
#include "shell/auth/KeyRing.h"
#include "shell/auth/Sodium.h"

namespace {

using State = game::ServerHandshake::State;

shell::auth::Key MakeKey(std::uint8_t fill) {
    std::array<std::uint8_t, shell::auth::kKeyBytes> bytes{};
    bytes.fill(fill);
    return *shell::auth::Key::FromBytes(bytes);
}

template <std::size_t N>
bool ApplyMask(std::array<std::uint8_t, N>& bytes, std::span<const std::uint8_t> mask) {
    bool changed = false;
    for (std::size_t i = 0; i < mask.size() && i < N; ++i) {
        bytes[i] ^= mask[i];
        changed = changed || mask[i] != 0;
    }
    return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = shell::auth::StartSodium();
    FUZZ_CHECK(started);
    static shell::auth::KeyRing ring = [] {
        shell::auth::KeyRing made;
        static_cast<void>(made.Add(MakeKey(1)));
        static_cast<void>(made.Add(MakeKey(2)));
        return made;
    }();
    static shell::auth::KeyRing ringOf1 = [] {
        shell::auth::KeyRing made;
        static_cast<void>(made.Add(MakeKey(1)));
        return made;
    }();
    static shell::auth::KeyRing ringOf2 = [] {
        shell::auth::KeyRing made;
        static_cast<void>(made.Add(MakeKey(2)));
        return made;
    }();
    FuzzInput input(data, size);
    const std::uint8_t flags = input.Byte();
    const bool acceptUnsigned = (flags & 1) != 0;
    const bool trickle = (flags & 2) != 0;
    const game::HandshakeEndpoints endpoints{{{{10, 77, 0, 13}}, 40000}, {{{10, 77, 0, 12}}, 8000}};
    shell::auth::Nonce clientNonce{};
    shell::auth::Nonce serverNonce{};
    clientNonce.fill(0xc1);
    serverNonce.fill(0x51);

    const game::ClientHandshake client(ring, endpoints, clientNonce);
    const game::HelloBytes honestHello = client.Hello();
    game::HelloBytes hello = honestHello;
    const bool helloChanged = ApplyMask(hello, input.Take(game::kHelloSize));

    game::ServerHandshake server(ring, acceptUnsigned, endpoints, serverNonce);
    std::size_t fed = 0;
    while (fed < hello.size() && server.Wanted() > 0) {
        const std::size_t piece = trickle ? 1 : hello.size() - fed;
        fed += server.Feed(std::span(hello).subspan(fed, std::min(piece, hello.size() - fed)));
    }
    const bool magic = std::memcmp(hello.data(), game::kHandshakeMagic.data(), game::kHandshakeMagicSize) == 0;
    if (!magic) {
        FUZZ_CHECK(fed == game::kHandshakeMagicSize);
        FUZZ_CHECK(server.Current() == (acceptUnsigned ? State::AdmittedPlain : State::Refused));
        if (!acceptUnsigned) FUZZ_CHECK(server.Cause() == game::HandshakeCause::NoCode);
        if (acceptUnsigned) FUZZ_CHECK(std::equal(hello.begin(), hello.begin() + 4, server.StartBytes().begin()));
        return 0;
    }
    FUZZ_CHECK(fed == game::kHelloSize);
    const shell::auth::KeyId named = static_cast<shell::auth::KeyId>((hello[4] << 8) | hello[5]);
    if (ring.Find(named) == nullptr) {
        FUZZ_CHECK(server.Current() == State::Refused && server.Cause() == game::HandshakeCause::UnknownKey);
        return 0;
    }
    FUZZ_CHECK(server.Current() == State::SendChallenge);
    const game::ChallengeBytes honestChallenge = server.Challenge();
    game::ChallengeBytes challenge = honestChallenge;
    server.ChallengeSent();
    const bool challengeChanged = ApplyMask(challenge, input.Take(game::kChallengeSize));
    game::ProofBytes proof{};
    const game::HandshakeCause read = client.ReadChallenge(challenge, proof);
    // The client accepts only the challenge to its own HELLO, unchanged.
    FUZZ_CHECK((read == game::HandshakeCause::Accepted) == (!helloChanged && !challengeChanged));
    static_cast<void>(honestHello);
    if (read != game::HandshakeCause::Accepted) {
        // A proof the client would not send: the input's own bytes.
        const std::span<const std::uint8_t> own = input.Take(game::kProofSize);
        std::copy(own.begin(), own.end(), proof.begin());
    }
    game::ProofBytes sent = proof;
    const bool proofChanged = ApplyMask(sent, input.Take(game::kProofSize));
    fed = 0;
    while (fed < sent.size() && server.Wanted() > 0) {
        const std::size_t piece = trickle ? 1 : sent.size() - fed;
        fed += server.Feed(std::span(sent).subspan(fed, std::min(piece, sent.size() - fed)));
    }
    FUZZ_CHECK(fed == game::kProofSize && server.Wanted() == 0);
    // The model: the one proof that answers this exchange, made from the key and nonce the
    // HELLO named, as an honest holder of that key would make it. Admitted exactly for it.
    game::ProofBytes expected{};
    shell::auth::Nonce namedNonce{};
    std::copy_n(hello.begin() + 6, namedNonce.size(), namedNonce.begin());
    const game::ClientHandshake model(named == ring.At(0)->Id() ? ringOf1 : ringOf2, endpoints, namedNonce);
    FUZZ_CHECK(model.ReadChallenge(honestChallenge, expected) == game::HandshakeCause::Accepted);
    FUZZ_CHECK((server.Current() == State::Admitted) == (sent == expected));
    if (server.Current() != State::Admitted) FUZZ_CHECK(server.Current() == State::Refused);
    // The honest run end to end is admitted.
    if (!helloChanged && read == game::HandshakeCause::Accepted && !proofChanged) {
        FUZZ_CHECK(server.Current() == State::Admitted);
    }
    return 0;
}
