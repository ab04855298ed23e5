// The loop of the headless programs: its timers keep a window timer's rules, and the stop and
// child signals come through it instead of killing the process.

#include "shell/daemon/HeadlessLoop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace shell {
namespace {

using Outcome = HeadlessLoop::Outcome;
using Clock = std::chrono::steady_clock;

// Runs the loop for about `ms` and returns the timer ids in the order they were delivered.
std::vector<int> TicksDuring(HeadlessLoop& loop, int ms, HeadlessLoop::Handlers handlers = {}) {
    std::vector<int> ticks;
    const auto record = handlers.timer;
    handlers.timer = [&](int id) {
        ticks.push_back(id);
        if (record) record(id);
    };
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        const int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        EXPECT_EQ(loop.RunOnce(handlers, left > 0 ? left : 0), Outcome::Running);
    }
    return ticks;
}

bool IsBlocked(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(HeadlessLoopTimers, TickAtTheirPeriodsUnderTheirIds) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.IsReady());
    ASSERT_TRUE(loop.StartTimer(1, 20));
    ASSERT_TRUE(loop.StartTimer(7, 100));
    const std::vector<int> ticks = TicksDuring(loop, 230);
    const auto count = [&](int id) { return std::count(ticks.begin(), ticks.end(), id); };
    // Upper bounds are exact (no tick comes early); lower ones leave room for a loaded machine.
    EXPECT_GE(count(1), 4);
    EXPECT_LE(count(1), 11);
    EXPECT_GE(count(7), 1);
    EXPECT_LE(count(7), 2);
}

TEST(HeadlessLoopTimers, StoppedTimerDeliversNothingAndRestartsOnStart) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    loop.StopTimer(1);
    EXPECT_FALSE(loop.IsTimerRunning(1));
    EXPECT_TRUE(TicksDuring(loop, 60).empty());
    ASSERT_TRUE(loop.StartTimer(1, 10));
    EXPECT_TRUE(loop.IsTimerRunning(1));
    EXPECT_FALSE(TicksDuring(loop, 60).empty());
}

TEST(HeadlessLoopTimers, LateTicksDoNotQueueUp) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    // Ten periods pass without the loop running, as during a long handler.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int ticks = 0;
    const HeadlessLoop::Handlers handlers{[&](int) { ++ticks; }, {}};
    EXPECT_EQ(loop.RunOnce(handlers, 0), Outcome::Running);
    EXPECT_EQ(loop.RunOnce(handlers, 0), Outcome::Running);
    EXPECT_EQ(ticks, 1);
}

TEST(HeadlessLoopTimers, HandlerThatStopsAnotherTimerKeepsItsTickFromComing) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    ASSERT_TRUE(loop.StartTimer(2, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    std::vector<int> ticks;
    const HeadlessLoop::Handlers handlers{[&](int id) {
                                              ticks.push_back(id);
                                              loop.StopTimer(2);
                                          },
                                          {}};
    loop.RunOnce(handlers, 0);
    EXPECT_EQ(ticks, std::vector<int>{1});
}

TEST(HeadlessLoopTimers, RestartInsideItsOwnTickCountsThePeriodFromThen) {
    // The server stops its poll timer for the length of a tick and starts it again at the end.
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 20));
    const HeadlessLoop::Handlers handlers{[&](int id) {
                                              loop.StopTimer(id);
                                              std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                              loop.StartTimer(id, 20);
                                          },
                                          {}};
    // Each tick takes 30 ms and the next comes 20 ms after it: 50 ms apart, so 4 in 220 ms.
    const std::vector<int> ticks = TicksDuring(loop, 220, handlers);
    // Counted from the tick's start instead, they would come every 30 ms: 7 of them.
    EXPECT_GE(ticks.size(), 2u);
    EXPECT_LE(ticks.size(), 5u);
}

TEST(HeadlessLoopTimers, RefusesMoreTimersThanItHolds) {
    HeadlessLoop loop;
    for (int id = 1; id <= HeadlessLoop::kMaxTimers; ++id) EXPECT_TRUE(loop.StartTimer(id, 1000)) << id;
    EXPECT_FALSE(loop.StartTimer(HeadlessLoop::kMaxTimers + 1, 1000));
    // A running id is restarted, not added.
    EXPECT_TRUE(loop.StartTimer(1, 500));
}

class HeadlessLoopStopSignal : public testing::TestWithParam<int> {};

TEST_P(HeadlessLoopStopSignal, EndsTheRunInsteadOfTheProcess) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    int ticks = 0;
    const HeadlessLoop::Handlers handlers{[&](int) {
                                              if (++ticks == 3) raise(GetParam());
                                          },
                                          {}};
    EXPECT_EQ(loop.Run(handlers), Outcome::Stopped);
    EXPECT_EQ(ticks, 3);
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessLoopStopSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? std::string("Term") : std::string("Int");
                         });

TEST(HeadlessLoopSignals, StopFromAHandlerEndsTheRun) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    const HeadlessLoop::Handlers handlers{[&](int) { loop.Stop(); }, {}};
    EXPECT_EQ(loop.Run(handlers), Outcome::Stopped);
}

TEST(HeadlessLoopSignals, FailFromAHandlerEndsTheRunAsFailedAndTheLoopStaysFailed) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    const HeadlessLoop::Handlers handlers{[&](int) {
                                              loop.Stop();
                                              loop.Fail();
                                          },
                                          {}};
    EXPECT_EQ(loop.Run(handlers), Outcome::Failed);
    EXPECT_EQ(loop.RunOnce(handlers, 0), Outcome::Failed);
}

TEST(HeadlessLoopSignals, EndedChildIsReported) {
    HeadlessLoop loop;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    bool reported = false;
    const HeadlessLoop::Handlers handlers{{}, [&] { reported = true; }};
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!reported && Clock::now() < end) loop.RunOnce(handlers, 100);
    EXPECT_TRUE(reported);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
}

TEST(HeadlessLoopSignals, MaskIsRestoredAndALateSignalTakenWhenTheLoopEnds) {
    ASSERT_FALSE(IsBlocked(SIGTERM));
    {
        HeadlessLoop loop;
        EXPECT_TRUE(IsBlocked(SIGTERM));
        EXPECT_TRUE(IsBlocked(SIGCHLD));
        // Arrives after the last round: without being taken it would kill the test on unblocking.
        raise(SIGTERM);
    }
    EXPECT_FALSE(IsBlocked(SIGTERM));
    EXPECT_FALSE(IsBlocked(SIGCHLD));
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// A descriptor under watch: its handler runs in each round in which it is readable, before the
// round's timers, and no more once the watch ends or the descriptor is closed under it.
TEST(HeadlessLoopReadable, HandlerRunsWhileReadableBeforeTimersUntilTheWatchEnds) {
    HeadlessLoop loop;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::vector<std::string> order;
    loop.WatchReadable(pipeEnds[0], [&] {
        char byte = 0;
        if (read(pipeEnds[0], &byte, 1) == 1) order.push_back(std::string("read ") + byte);
    });
    ASSERT_TRUE(loop.StartTimer(1, 300));
    HeadlessLoop::Handlers handlers;
    handlers.timer = [&](int id) { order.push_back("tick " + std::to_string(id)); };
    // Nothing to read: only the timer.
    ASSERT_EQ(loop.RunOnce(handlers, 1000), Outcome::Running);
    EXPECT_EQ(order, (std::vector<std::string>{"tick 1"}));
    // Readable before the timer is due again: the handler alone, at once.
    order.clear();
    ASSERT_EQ(write(pipeEnds[1], "a", 1), 1);
    ASSERT_EQ(loop.RunOnce(handlers, 1000), Outcome::Running);
    EXPECT_EQ(order, (std::vector<std::string>{"read a"}));
    // Readable and due in one round: the handler first.
    order.clear();
    ASSERT_EQ(write(pipeEnds[1], "b", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(320));
    ASSERT_EQ(loop.RunOnce(handlers, 1000), Outcome::Running);
    EXPECT_EQ(order, (std::vector<std::string>{"read b", "tick 1"}));
    // The watch ended: a readable descriptor wakes nothing.
    order.clear();
    loop.StopTimer(1);
    loop.WatchReadable(-1, {});
    ASSERT_EQ(write(pipeEnds[1], "c", 1), 1);
    ASSERT_EQ(loop.RunOnce(handlers, 50), Outcome::Running);
    EXPECT_TRUE(order.empty());
    // Closed under the watch: the watch ends instead of waking every round.
    int calls = 0;
    loop.WatchReadable(pipeEnds[0], [&] { ++calls; });
    close(pipeEnds[0]);
    ASSERT_EQ(loop.RunOnce(handlers, 50), Outcome::Running);
    ASSERT_EQ(loop.RunOnce(handlers, 50), Outcome::Running);
    EXPECT_EQ(calls, 0);
    close(pipeEnds[1]);
}

}  // namespace
}  // namespace shell
