// Load on a running Zantor: ten clients in five concurrent games, each pair playing whole games
// back to back (alternately a win and a draw) for a bounded time, every record checked. Prints
// key=value lines: games per minute, records wrong and lost, and the relay latency from a Move
// sent to its OpponentMove received.
//
//   bench_zantor_load --server A.B.C.D:PORT [--pairs 5] [--seconds 60] [--think-ms MAX]
//       (each move waits a random 0..MAX ms first; 0, the default, answers at once)
//   bench_zantor_load --server A.B.C.D:PORT --idle-clients 10 --seconds 60
//       (connects the clients, sends nothing, holds them for the time given)

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>

#include "bench/load/GamePair.h"
#include "bench/load/LoadCounters.h"
#include "shell/cli/CommandLine.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace {

using load::Clock;

// How long games still running at the end of the load window get to finish.
constexpr auto kGrace = std::chrono::seconds(15);
// poll wakes for arriving data but not for a move falling due, so this bounds the extra delay of a
// think time.
constexpr int kPollWaitMs = 5;

// An idleClients above 0 selects the idle run; otherwise the pairs play.
struct Options {
    std::optional<shell::Ipv4Endpoint> server;
    int pairs = 5;
    int seconds = 60;
    int idleClients = 0;
    int thinkMs = 0;
};

// Ten clients fill the server's table; more idle ones wait unaccepted, up to this many.
constexpr long kMaxPairs = 5;
constexpr long kMaxIdleClients = 100;
constexpr long kMaxSeconds = 86400;
constexpr long kMaxThinkMs = 60000;
constexpr long kMaxPort = 65535;

// A.B.C.D:PORT, each part read by the programs' own strict readers.
std::optional<shell::Ipv4Endpoint> ParseEndpoint(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<shell::Ipv4Address> address = shell::ParseDotted(text.substr(0, colon));
    const std::optional<long> port = shell::ReadOptionNumber(text.substr(colon + 1), 1, kMaxPort);
    if (!address || !port) return std::nullopt;
    return shell::Ipv4Endpoint{*address, static_cast<std::uint16_t>(*port)};
}

bool ReadInto(std::string_view text, long low, long high, int& into) {
    const std::optional<long> value = shell::ReadOptionNumber(text, low, high);
    if (value) into = static_cast<int>(*value);
    return value.has_value();
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    if (argc % 2 != 1) return std::nullopt;  // every option takes a value
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const std::string_view value = argv[i + 1];
        bool read = false;
        if (option == "--server") {
            options.server = ParseEndpoint(value);
            read = options.server.has_value();
        } else if (option == "--pairs") {
            read = ReadInto(value, 1, kMaxPairs, options.pairs);
        } else if (option == "--seconds") {
            read = ReadInto(value, 1, kMaxSeconds, options.seconds);
        } else if (option == "--idle-clients") {
            read = ReadInto(value, 0, kMaxIdleClients, options.idleClients);
        } else if (option == "--think-ms") {
            read = ReadInto(value, 0, kMaxThinkMs, options.thinkMs);
        }
        if (!read) return std::nullopt;
    }
    if (!options.server) return std::nullopt;
    return options;
}

// Connects the clients and holds them open without a word; counts what the server sends.
int HoldIdle(const Options& options) {
    // Holds the sockets until the function returns, which keeps the connections open for the whole
    // time.
    std::vector<std::unique_ptr<shell::Socket>> sockets;
    for (int i = 0; i < options.idleClients; ++i) {
        auto socket = std::make_unique<shell::Socket>();
        int error = socket->Open(shell::SocketKind::Stream);
        if (error == shell::kNoSocketError) error = socket->Connect(*options.server);
        // Non-blocking, so that one silent connection cannot hold up the round over all of them
        // below.
        if (error == shell::kNoSocketError) error = socket->SetNonBlocking(true);
        if (error != shell::kNoSocketError) {
            std::fprintf(stderr, "idle client %d cannot connect: error %s\n", i, shell::SocketErrorText(error).c_str());
            return 1;
        }
        sockets.push_back(std::move(socket));
    }
    std::printf("idle_clients=%zu\n", sockets.size());
    // Puts the line out before the long hold even when stdout is a pipe or a file, where it would
    // otherwise stay in the buffer.
    std::fflush(stdout);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(options.seconds);
    long receivedBytes = 0;
    int closed = 0;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (auto& socket : sockets) {
            std::uint8_t buffer[game::kGameMessageSize];
            if (!socket->IsOpen()) continue;
            const shell::IoResult io = socket->Receive(buffer);
            if (io.Ok() && io.bytes > 0) receivedBytes += io.bytes;
            // A successful read of 0 bytes is the server's close. Closing our side makes IsOpen
            // false, so the client is counted once.
            if (io.Ok() && io.bytes == 0) {
                socket->Close();
                ++closed;
            }
        }
    }
    std::printf("idle_received_bytes=%ld\nidle_closed_by_server=%d\n", receivedBytes, closed);
    // A client that the server dropped during the hold makes the run fail; received bytes are only
    // reported.
    return closed == 0 ? 0 : 1;
}

// Runs all pairs on this one thread: start games, wait for data, service every pair, repeat. The
// counters are declared before the pairs because each pair refers to them.
int RunLoad(const Options& options) {
    load::LoadCounters counters;
    std::vector<load::GamePair> pairs;
    // Reserving the full count keeps emplace_back from moving pairs that are already built.
    pairs.reserve(static_cast<std::size_t>(options.pairs));
    for (int i = 0; i < options.pairs; ++i) pairs.emplace_back(i, *options.server, options.thinkMs, counters);

    const Clock::time_point start = Clock::now();
    const Clock::time_point windowEnd = start + std::chrono::seconds(options.seconds);
    const Clock::time_point hardEnd = windowEnd + kGrace;
    std::vector<pollfd> entries;
    for (;;) {
        const Clock::time_point now = Clock::now();
        const bool inWindow = now < windowEnd;
        bool anyPlaying = false;
        for (load::GamePair& pair : pairs) {
            // New games start only inside the load window. A pair whose connect failed is still
            // between games, so it tries again on the next round, and each failed try counts as an
            // aborted game.
            if (pair.IsBetweenGames() && inWindow) pair.BeginGame(now, true);
            anyPlaying = anyPlaying || !pair.IsBetweenGames();
        }
        // After the window the loop ends as soon as no pair is playing, or at the end of the grace
        // time at the latest.
        if ((!inWindow && !anyPlaying) || now >= hardEnd) break;
        // Rebuilt each round, because every game opens new sockets and closes its old ones.
        entries.clear();
        for (const load::GamePair& pair : pairs) pair.AddPollEntries(entries);
        ::poll(entries.data(), entries.size(), kPollWaitMs);
        const Clock::time_point woke = Clock::now();
        // Every pair is serviced, even after a poll that timed out, since due moves and the step
        // timeout are checked there and not by poll.
        for (load::GamePair& pair : pairs) pair.Service(woke);
    }
    // Games cut off by the end of the grace time were neither completed nor aborted, so they are
    // counted apart.
    std::uint64_t unfinished = 0;
    for (const load::GamePair& pair : pairs) unfinished += pair.IsBetweenGames() ? 0 : 1;

    // Uses the requested window, not the time elapsed: 30 games with 90 seconds give 30 / 1.5 =
    // 20.0 per minute.
    const double minutes = options.seconds / 60.0;
    std::printf("seconds=%d\npairs=%d\nthink_ms=%d\n", options.seconds, options.pairs, options.thinkMs);
    std::printf("games_completed=%llu\n", static_cast<unsigned long long>(counters.gamesCompleted));
    std::printf("games_per_minute=%.1f\n", static_cast<double>(counters.gamesCompletedInWindow) / minutes);
    std::printf("games_aborted=%llu\ngames_unfinished=%llu\n", static_cast<unsigned long long>(counters.gamesAborted),
                static_cast<unsigned long long>(unfinished));
    std::printf("records_checked=%llu\nrecords_wrong=%llu\nrecords_lost=%llu\n",
                static_cast<unsigned long long>(counters.recordsChecked),
                static_cast<unsigned long long>(counters.recordsWrong),
                static_cast<unsigned long long>(counters.recordsLost));
    std::printf("moves_relayed=%zu\n", counters.relayMs.size());
    // Percentile sorts its own copy, so relayMs keeps its order. A share of 1.0 gives the rank of
    // the last sample, the maximum.
    std::printf("relay_p50_ms=%.1f\nrelay_p99_ms=%.1f\nrelay_max_ms=%.1f\n", load::Percentile(counters.relayMs, 0.50),
                load::Percentile(counters.relayMs, 0.99), load::Percentile(counters.relayMs, 1.0));
    for (const std::string& fault : counters.faults) std::fprintf(stderr, "fault: %s\n", fault.c_str());
    // At least one completed game is required, so a run in which nothing was played does not pass.
    const bool clean = counters.recordsWrong == 0 && counters.recordsLost == 0 && counters.gamesAborted == 0 &&
                       unfinished == 0 && counters.gamesCompleted > 0;
    return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s --server A.B.C.D:PORT [--pairs N] [--seconds S] [--think-ms MAX] [--idle-clients N]\n",
                     argv[0]);
        // Bad arguments exit with 2, which a script can tell from the 1 of a failed run.
        return 2;
    }
    // In an idle run the pairs and think time have no effect.
    return options->idleClients > 0 ? HoldIdle(*options) : RunLoad(*options);
}
