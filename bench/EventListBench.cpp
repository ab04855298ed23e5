// The cost of one new event line in Zantor's real window (offscreen), at the start of a long
// list and at its end, side by side with a bare QPlainTextEdit of the same size, font and
// settings that gets the same lines: appending must not get slower as the list grows, and what
// growth there is shows whether it is the toolkit's or the frame's.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <string>

#include "game/server/ZantorControls.h"
#include "game/server/ZantorDlg.h"
#include "tests/support/FakeLocalHost.h"

namespace {

// Lines are appended to the two lists in turns of this many, so both see the same load of the
// machine at the same point of their growth.
constexpr long kSampleLines = 1000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double HeapBytesInUse() { return double(mallinfo2().uordblks); }

std::string EventLine(long i) { return "Alias 'player" + std::to_string(i % 100000) + "' Registered"; }

// What one list took for its appends: the first and the last turn, all turns, heap growth.
struct Tally {
    Clock::duration first{}, last{}, total{};
    double heapBytes = 0;

    template <typename Append>
    void Turn(long first, long count, bool isFirst, bool isLast, Append append) {
        const double heapBefore = HeapBytesInUse();
        const Clock::time_point start = Clock::now();
        for (long i = first; i < first + count; ++i) append(EventLine(i));
        const Clock::duration took = Clock::now() - start;
        heapBytes += HeapBytesInUse() - heapBefore;
        total += took;
        if (isFirst) this->first = took;
        if (isLast) last = took;
    }
};

void Report(benchmark::State& state, const char* prefix, const Tally& tally, long lines) {
    const std::string p(prefix);
    state.counters[p + "first1000_us_per_line"] = Seconds(tally.first) * 1e6 / kSampleLines;
    state.counters[p + "last1000_us_per_line"] = Seconds(tally.last) * 1e6 / kSampleLines;
    state.counters[p + "us_per_line"] = Seconds(tally.total) * 1e6 / double(lines);
    state.counters[p + "heap_bytes_per_line"] = tally.heapBytes / double(lines);
}

void BM_AppendSideBySide(benchmark::State& state) {
    const long lines = state.range(0);
    for (auto _ : state) {
        const ::test::FakeLocalHost localHost(shell::Ipv4Address{{127, 0, 0, 1}});
        game::server::ServerEnvironment environment;
        environment.localAddress = localHost.Source();
        game::server::CZantorDlg window(environment);
        // The window is built and shown but never enabled: no socket is opened.
        window.Create();
        window.Show();
        const auto* ours = static_cast<const QPlainTextEdit*>(window.NativeControl(game::server::kIdEventList));

        QPlainTextEdit bare;
        bare.setFont(ours->font());
        bare.resize(ours->size());
        bare.setReadOnly(true);
        bare.document()->setUndoRedoEnabled(false);
        bare.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        bare.show();
        QApplication::processEvents();

        Tally frame, toolkit;
        for (long first = 0; first < lines; first += kSampleLines) {
            const bool isFirst = first == 0;
            const bool isLast = first + kSampleLines >= lines;
            frame.Turn(first, kSampleLines, isFirst, isLast,
                       [&](const std::string& line) { window.AppendEvent(line); });
            toolkit.Turn(first, kSampleLines, isFirst, isLast, [&](const std::string& line) {
                bare.appendPlainText(QString::fromUtf8(line.data(), qsizetype(line.size())));
            });
        }
        QApplication::processEvents();
        state.SetIterationTime(Seconds(frame.total));
        Report(state, "", frame, lines);
        Report(state, "bare_", toolkit, lines);
        window.Destroy();
    }
}

BENCHMARK(BM_AppendSideBySide)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
