// The cost of the shared key per datagram: sealing one (the MAC over payload, trailer and source),
// opening one (parse, key lookup, MAC and constant-time compare), opening one whose code is wrong,
// and the replay rule's check of a confirmed sender; for the election's 4-byte datagram and the
// directory's 50-byte one.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "shell/auth/ReplayGuard.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/auth/Sodium.h"

namespace {

// Sealing and opening must name the same source endpoint, because the MAC covers it; the
// benchmarks therefore pass this one constant to both sides.
constexpr shell::Ipv4Endpoint kSender{{{10, 0, 0, 5}}, 8005};
constexpr shell::Ipv4Endpoint kReceiver{{{10, 0, 0, 1}}, 8005};

// Builds a ring with one freshly generated key, so a key lookup has a single candidate. libsodium
// has to be initialised before its other functions are used, hence StartSodium ahead of Generate.
shell::auth::KeyRing Ring() {
    (void)shell::auth::StartSodium();
    shell::auth::KeyRing ring;
    (void)ring.Add(*shell::auth::Key::Generate());
    return ring;
}

// Ring, sealer and payload are built ahead of the loop, so an iteration pays for one Seal and the
// construction of its result.
void BM_Seal(benchmark::State& state) {
    const shell::auth::KeyRing ring = Ring();
    shell::auth::Sealer sealer;
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x41);
    for (auto _ : state) {
        shell::auth::SealedDatagram sealed = sealer.Seal(*ring.Signer(), payload, kSender);
        benchmark::DoNotOptimize(sealed);
    }
}
BENCHMARK(BM_Seal)->Arg(4)->Arg(50);

void BM_Open(benchmark::State& state) {
    const shell::auth::KeyRing ring = Ring();
    shell::auth::Sealer sealer;
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> payload(size, 0x41);
    const shell::auth::SealedDatagram sealed = sealer.Seal(*ring.Signer(), payload, kSender);
    // The same sealed bytes are opened on every pass. Replay checking belongs to ReplayGuard,
    // which is not involved here, so repeats do not change what is measured.
    for (auto _ : state) {
        shell::auth::OpenResult opened = shell::auth::Open(ring, sealed.View(), kSender, size);
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_Open)->Arg(4)->Arg(50);

void BM_OpenBadCode(benchmark::State& state) {
    const shell::auth::KeyRing ring = Ring();
    shell::auth::Sealer sealer;
    const std::vector<std::uint8_t> payload(4, 0x41);
    shell::auth::SealedDatagram sealed = sealer.Seal(*ring.Signer(), payload, kSender);
    // Flipping one bit changes the last byte whatever it held (0x00 becomes 0x01, 0xff becomes
    // 0xfe) while the length stays the same. The index comes from `size`, the used part of
    // `bytes`.
    sealed.bytes[sealed.size - 1] ^= 1;
    for (auto _ : state) {
        shell::auth::OpenResult opened = shell::auth::Open(ring, sealed.View(), kSender, 4);
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_OpenBadCode);

// A confirmed sender's next datagram among `range(0)` senders the guard knows.
void BM_ReplayGuardAdmit(benchmark::State& state) {
    const shell::auth::KeyRing ring = Ring();
    shell::auth::Sealer receiver;
    const shell::auth::GuardReply reply{receiver, *ring.Signer(), kReceiver};
    shell::auth::ReplayGuard guard;
    const std::size_t senders = static_cast<std::size_t>(state.range(0));
    shell::Ipv4Endpoint last{};
    for (std::size_t i = 0; i < senders; ++i) {
        // Splitting i over two octets gives each sender its own address: i = 999 becomes
        // 10.1.3.231. After the loop `last` holds the final sender, the one measured below.
        last = {{{10, 1, static_cast<std::uint8_t>(i / 256), static_cast<std::uint8_t>(i % 256)}}, 8005};
        shell::auth::OpenResult data;
        data.cause = shell::auth::OpenCause::Accepted;
        data.session = 7;
        // The first Admit yields a challenge, sealed with kReceiver as its source, so it is opened
        // with that endpoint. The proof uses session 7, as `data` does, and goes back through
        // Admit to confirm the sender.
        const shell::auth::GuardVerdict held = guard.Admit(last, data, 0, reply);
        const shell::auth::OpenResult challenge = shell::auth::Open(ring, held.challenge.View(), kReceiver, 4);
        shell::auth::Sealer sender(7);
        const shell::auth::SealedDatagram proof = sender.Prove(*ring.Signer(), challenge, last);
        (void)guard.Admit(last, shell::auth::Open(ring, proof.View(), last, 4), 0, reply);
    }
    shell::auth::OpenResult next;
    next.cause = shell::auth::OpenCause::Accepted;
    next.session = 7;
    next.counter = 1;
    for (auto _ : state) {
        // The counter rises before each call, so the first one measured is 2 and no datagram
        // repeats an earlier one.
        ++next.counter;
        shell::auth::GuardVerdict verdict = guard.Admit(last, next, 0, reply);
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_ReplayGuardAdmit)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
