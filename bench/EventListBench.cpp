// The cost of one new event line in Zantor's real window (offscreen), at the start of a long
// list and at its end: appending must not get slower as the list grows.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <fstream>
#include <string>

#include "game/server/ZantorDlg.h"
#include "tests/support/FakeLocalHost.h"

namespace {

constexpr int kSampleLines = 1000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The process's resident memory in bytes, from /proc/self/status (0 where there is none).
double ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Appends `count` lines and returns how long they took.
Clock::duration AppendLines(game::server::CZantorDlg& window, long first, long count) {
    const Clock::time_point start = Clock::now();
    for (long i = first; i < first + count; ++i) {
        window.AppendEvent("Alias 'player" + std::to_string(i % 100000) + "' Registered");
    }
    return Clock::now() - start;
}

void BM_AppendEvent(benchmark::State& state) {
    const long lines = state.range(0);
    for (auto _ : state) {
        const testsupport::FakeLocalHost localHost(shell::Ipv4Address{{127, 0, 0, 1}});
        game::server::ZantorEnvironment environment;
        environment.localAddress = localHost.Source();
        game::server::CZantorDlg window(environment);
        // The window is built and shown but never enabled: no socket is opened.
        window.Create();
        window.Show();
        QApplication::processEvents();
        const double residentBefore = ResidentBytes();

        const Clock::duration head = AppendLines(window, 0, kSampleLines);
        const Clock::duration middle = AppendLines(window, kSampleLines, lines - 2 * kSampleLines);
        const Clock::duration tail = AppendLines(window, lines - kSampleLines, kSampleLines);
        QApplication::processEvents();
        state.counters["bytes_per_line"] = (ResidentBytes() - residentBefore) / double(lines);
        state.SetIterationTime(Seconds(head + middle + tail));
        state.counters["first1000_us_per_line"] = Seconds(head) * 1e6 / kSampleLines;
        state.counters["last1000_us_per_line"] = Seconds(tail) * 1e6 / kSampleLines;
        state.counters["us_per_line"] = Seconds(head + middle + tail) * 1e6 / double(lines);
        window.Destroy();
    }
}

BENCHMARK(BM_AppendEvent)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
