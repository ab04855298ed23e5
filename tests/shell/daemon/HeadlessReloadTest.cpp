// SIGHUP in a headless program's loop: with a reload handler it rereads and the loop goes on;
// without one it stops the loop, as its default action would have ended the process. The status
// the supervisor sees counts the refusals.

#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/daemon/HeadlessLoop.h"
#include "shell/daemon/HeadlessRun.h"

namespace shell {
namespace {

using Outcome = HeadlessLoop::Outcome;

// Drives a real HeadlessLoop with a 10 ms timer whose handler raises SIGHUP in the test's own
// process at a chosen tick, so the tick count fixes when the signal comes. Counters shared by the
// timer and reload handlers show what ran and in which order, and the outcome of Run shows how the
// loop ended. OnReload is set before Run, since whether a handler exists decides what the signal
// does. The status text is checked apart, without a loop.
TEST(HeadlessLoopReload, SighupRereadsAndTheLoopGoesOn) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    int reloads = 0;
    int ticks = 0;
    // -1 is no possible tick count, so a reread that never ran cannot pass for one at tick 0.
    int ticksAtReload = -1;
    loop.OnReload([&] {
        ++reloads;
        ticksAtReload = ticks;
    });
    const HeadlessLoop::Handlers handlers{[&](int) {
                                              ++ticks;
                                              if (ticks == 2) raise(SIGHUP);
                                              if (ticks == 5) loop.Stop();
                                          },
                                          {}};
    EXPECT_EQ(loop.Run(handlers), Outcome::Stopped);
    EXPECT_EQ(reloads, 1);
    // The signal is raised after the count reaches 2, so a reread before the next tick sees 2; one
    // that came a tick late would see 3.
    EXPECT_EQ(ticksAtReload, 2);
    EXPECT_EQ(ticks, 5);
}

TEST(HeadlessLoopReload, TwoSighupsInOneRoundAreOneReread) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    int reloads = 0;
    loop.OnReload([&] { ++reloads; });
    int ticks = 0;
    const HeadlessLoop::Handlers handlers{[&](int) {
                                              if (++ticks == 1) {
                                                  raise(SIGHUP);
                                                  // A standard signal that is already pending is not
                                                  // queued a second time, so both raises merge into
                                                  // one.
                                                  raise(SIGHUP);
                                              }
                                              // Ticks 2 and 3 give a second reread, if one were
                                              // kept, time to show in the count.
                                              if (ticks == 3) loop.Stop();
                                          },
                                          {}};
    EXPECT_EQ(loop.Run(handlers), Outcome::Stopped);
    EXPECT_EQ(reloads, 1);
}

TEST(HeadlessLoopReload, WithoutAReloadSighupStopsTheLoop) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    int ticks = 0;
    const HeadlessLoop::Handlers handlers{[&](int) {
                                              if (++ticks == 2) raise(SIGHUP);
                                          },
                                          {}};
    EXPECT_EQ(loop.Run(handlers), Outcome::Stopped);
    // The signal raised in tick 2 ends the run before a third tick is delivered.
    EXPECT_EQ(ticks, 2);
}

TEST(HeadlessLoopReload, ARereadThatFailsTheLoopEndsIt) {
    HeadlessLoop loop;
    ASSERT_TRUE(loop.StartTimer(1, 10));
    loop.OnReload([&] { loop.Fail("cannot write an event line"); });
    const HeadlessLoop::Handlers handlers{[&](int) { raise(SIGHUP); }, {}};
    EXPECT_EQ(loop.Run(handlers), Outcome::Failed);
    // The reason is still there after Run has returned, which is when a caller can report it.
    EXPECT_EQ(loop.FailureText(), "cannot write an event line");
}

TEST(StatusWithRefusals, AddsTheCountAboveZero) {
    EXPECT_EQ(StatusWithRefusals("2 clients, 1 game", 0), "2 clients, 1 game");
    EXPECT_EQ(StatusWithRefusals("2 clients, 1 game", 5), "2 clients, 1 game, 5 refused");
    EXPECT_EQ(StatusWithRefusals("Slave, Master 10.0.0.7", 1), "Slave, Master 10.0.0.7, 1 refused");
    // The comma only joins two parts: with no status text the count stands alone.
    EXPECT_EQ(StatusWithRefusals("", 3), "3 refused");
}

}  // namespace
}  // namespace shell
