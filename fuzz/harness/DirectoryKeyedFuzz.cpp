// The keyed stand-in's verify-and-parse path: a stream of honest, replayed, changed and moved
// datagrams (REGISTER, RESOLVE, proofs) from the honest server, a client and an attacker.
// Oracle, a model of the rule: a datagram whose bytes or source differ from one the honest
// sender made is refused (one more refusal, no answer, no change to the table); the table only
// ever holds the honest server at its port, and only once a proof of its current session came;
// a replayed REGISTER or proof never makes an entry and a replayed RESOLVE only an answer bound
// to that old request; every sealed answer opens for the request it answers and no other.

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "fuzz/harness/FuzzInput.h"
#include "game/protocol/DirectoryDatagram.h"
#include "shell/auth/Key.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/auth/Sodium.h"
#include "tools/directory/DirectoryService.h"
#include "tools/directory/ServiceRegistry.h"

namespace {

using shell::auth::OpenCause;
using shell::auth::SealedDatagram;

constexpr int kMaxSteps = 64;
const shell::Ipv4Endpoint kService{{{10, 77, 0, 11}}, 8008};
const shell::Ipv4Endpoint kServer{{{10, 77, 0, 12}}, 41000};
const shell::Ipv4Endpoint kClient{{{10, 77, 0, 13}}, 8002};
const shell::Ipv4Endpoint kAttacker{{{10, 77, 0, 66}}, 41000};

struct Sent {
    SealedDatagram datagram;
    shell::Ipv4Endpoint from;
    bool resolve = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = shell::auth::StartSodium();
    FUZZ_CHECK(started);
    static shell::auth::KeyPolicy policy = [] {
        shell::auth::KeyPolicy made;
        std::array<std::uint8_t, shell::auth::kKeyBytes> bytes{};
        bytes.fill(7);
        static_cast<void>(made.ring.Add(*shell::auth::Key::FromBytes(bytes)));
        return made;
    }();
    const shell::auth::Key& key = *policy.ring.Signer();
    FuzzInput input(data, size);
    directory::ServiceRegistry registry(std::chrono::seconds(30));
    directory::DirectoryService service(
        registry, 8002, [](std::string_view) {}, &policy);
    shell::auth::Sealer server(1);
    shell::auth::Sealer client(2);
    std::vector<Sent> history;
    std::optional<directory::Outgoing> lastChallenge;
    directory::Clock::time_point now{};
    const auto reg = game::BuildRegisterDatagram(game::kGameServiceName, 8000);
    const auto resolve = game::BuildResolveDatagram(game::kGameServiceName);

    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        now += std::chrono::milliseconds(100 * (1 + input.Below(30)));
        Sent sent;
        bool honest = true;
        switch (input.Below(6)) {
            case 0: sent = {server.Seal(key, reg, kServer), kServer}; break;
            case 1: sent = {client.Seal(key, resolve, kClient), kClient, true}; break;
            case 2: {
                if (!lastChallenge) continue;
                const shell::auth::OpenResult opened = shell::auth::Open(policy.ring, lastChallenge->sealed.View(),
                                                                         kService, game::kDirectoryDatagramSize);
                FUZZ_CHECK(opened.Accepted() && opened.kind == shell::auth::SealKind::Challenge);
                sent = {server.Prove(key, opened, kServer), kServer};
                break;
            }
            case 3:  // an old datagram again, as it was
                if (history.empty()) continue;
                sent = history[input.Below(static_cast<std::uint32_t>(history.size()))];
                honest = false;
                break;
            case 4: {  // an old datagram changed, cut or moved to the attacker's address
                if (history.empty()) continue;
                sent = history[input.Below(static_cast<std::uint32_t>(history.size()))];
                const std::uint8_t how = input.Byte();
                if (how % 3 == 0) {
                    sent.from = kAttacker;
                } else if (how % 3 == 1 && sent.datagram.size > 1) {
                    sent.datagram.size -= 1 + input.Below(static_cast<std::uint32_t>(sent.datagram.size - 1));
                } else {
                    const std::size_t at = input.Below(static_cast<std::uint32_t>(sent.datagram.size));
                    sent.datagram.bytes[at] ^= static_cast<std::uint8_t>(1u | input.Byte());
                }
                honest = false;
                const std::uint64_t before = service.Refusals().Total();
                const auto out = service.HandleKeyed(sent.datagram.View(), static_cast<long>(sent.datagram.size),
                                                     sent.from, kService, now);
                // Changed bytes or source: refused once, nothing sent, the table as it was.
                FUZZ_CHECK(!out);
                FUZZ_CHECK(service.Refusals().Total() == before + 1);
                continue;
            }
            default: {  // the attacker's own datagram, sealed with a key it made up
                std::array<std::uint8_t, shell::auth::kKeyBytes> bytes{};
                for (std::uint8_t& b : bytes) b = input.Byte();
                const std::optional<shell::auth::Key> made = shell::auth::Key::FromBytes(bytes);
                if (!made || made->Id() == key.Id()) continue;
                shell::auth::Sealer attacker(3);
                const auto forged = game::BuildRegisterDatagram(game::kGameServiceName, 6666);
                const SealedDatagram d = attacker.Seal(*made, forged, kAttacker);
                const std::uint64_t before = service.Refusals().Count(OpenCause::UnknownKey);
                FUZZ_CHECK(!service.HandleKeyed(d.View(), static_cast<long>(d.size), kAttacker, kService, now));
                FUZZ_CHECK(service.Refusals().Count(OpenCause::UnknownKey) == before + 1);
                continue;
            }
        }
        const std::optional<directory::Outgoing> out =
            service.HandleKeyed(sent.datagram.View(), static_cast<long>(sent.datagram.size), sent.from, kService, now);
        if (honest) history.push_back(sent);
        if (out && !sent.resolve) {
            // Only a challenge goes back for a REGISTER or proof, to where it came from.
            FUZZ_CHECK(out->to == sent.from && out->sealed.size == shell::auth::kTrailerBytes);
            lastChallenge = out;
        }
        if (sent.resolve) {
            FUZZ_CHECK(out && out->to == kClient);
            // Bound to this request: it opens with its tag and with no other request's.
            const auto context = sent.datagram.View().last(shell::auth::kTagBytes);
            FUZZ_CHECK(shell::auth::Open(policy.ring, out->sealed.View(), kService, game::kResolveReplySize, context)
                           .Accepted());
            for (const Sent& other : history) {
                const auto otherTag = other.datagram.View().last(shell::auth::kTagBytes);
                if (!other.resolve || std::equal(otherTag.begin(), otherTag.end(), context.begin())) continue;
                FUZZ_CHECK(!shell::auth::Open(policy.ring, out->sealed.View(), kService, game::kResolveReplySize,
                                              other.datagram.View().last(shell::auth::kTagBytes))
                                .Accepted());
            }
        }
        const std::optional<shell::Ipv4Endpoint> entry = registry.Find(game::kGameServiceName);
        FUZZ_CHECK(!entry || *entry == (shell::Ipv4Endpoint{kServer.address, 8000}));
    }
    return 0;
}
