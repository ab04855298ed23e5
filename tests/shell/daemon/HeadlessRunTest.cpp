// The run every headless program shares: its exit status, and what it tells systemd through
// NOTIFY_SOCKET (here a datagram socket of the test's own): STATUS= and READY=1 after the start,
// WATCHDOG=1 from the loop at half of WATCHDOG_USEC, STOPPING=1 at the end; nothing at all
// without NOTIFY_SOCKET.

#include "shell/daemon/HeadlessRun.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell {
namespace {

constexpr int kTickTimerId = 1;
constexpr int kTickPeriodMs = 20;

// A supervisor's notification socket; sets NOTIFY_SOCKET (and the watchdog's variables) while it
// exists. A thread reads it as systemd does: a unix datagram socket holds only a few waiting
// messages, and sd_notify waits when it is full.
class FakeSupervisor {
public:
    explicit FakeSupervisor(long watchdogUs) {
        char pattern[] = "/tmp/notify-XXXXXX";
        folder_ = mkdtemp(pattern) == nullptr ? "" : pattern;
        path_ = folder_ + "/notify";
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        setenv("NOTIFY_SOCKET", path_.c_str(), 1);
        if (watchdogUs > 0) {
            setenv("WATCHDOG_USEC", std::to_string(watchdogUs).c_str(), 1);
            setenv("WATCHDOG_PID", std::to_string(getpid()).c_str(), 1);
        }
        reader_ = std::thread([this] {
            char buffer[512];
            while (!stop_) {
                pollfd wait{fd_, POLLIN, 0};
                if (poll(&wait, 1, 10) <= 0) continue;
                const ssize_t size = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (size <= 0) continue;
                const std::lock_guard<std::mutex> lock(mutex_);
                messages_.emplace_back(buffer, static_cast<std::size_t>(size));
            }
        });
    }
    ~FakeSupervisor() {
        stop_ = true;
        reader_.join();
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
        unsetenv("WATCHDOG_PID");
        close(fd_);
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    FakeSupervisor(const FakeSupervisor&) = delete;
    FakeSupervisor& operator=(const FakeSupervisor&) = delete;

    bool Bound() const { return bound_; }
    // What came so far, once the last message sent has had time to arrive.
    std::vector<std::string> Messages() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::vector<std::string> messages_;
    std::thread reader_;
};

// A program whose timer ticks `ticks` times and then stops the loop (as SIGTERM would), or
// fails it; its status names the ticks so far.
struct TickingProgram {
    HeadlessLoop loop;
    int ticks = 0;
    int stopAfter = 10;
    bool failInstead = false;
    std::vector<std::string> errors;
    int statusesMade = 0;

    int Run() {
        const HeadlessRun run{[this](std::string_view text) { errors.emplace_back(text); },
                              [this] { return loop.StartTimer(kTickTimerId, kTickPeriodMs); },
                              {[this](int) {
                                   if (++ticks < stopAfter) return;
                                   if (failInstead) {
                                       loop.Fail("cannot write an event line: EPIPE (Broken pipe)");
                                   } else {
                                       loop.Stop();
                                   }
                               },
                               {}},
                              [] {},
                              [this] {
                                  ++statusesMade;
                                  return std::to_string(ticks) + " ticks";
                              }};
        return RunHeadlessProgram(loop, run);
    }
};

TEST(HeadlessRun, TellsTheSupervisorReadyStatusWatchdogAndStopping) {
    // 100 ms: a WATCHDOG=1 every 50 ms over the 200 ms run.
    FakeSupervisor supervisor(100000);
    ASSERT_TRUE(supervisor.Bound());
    TickingProgram program;
    EXPECT_EQ(program.Run(), 0);
    const std::vector<std::string> messages = supervisor.Messages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], "STATUS=0 ticks");
    EXPECT_EQ(messages[1], "READY=1");
    EXPECT_EQ(messages.back(), "STOPPING=1");
    EXPECT_GE(std::count(messages.begin(), messages.end(), "WATCHDOG=1"), 2);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "STATUS=9 ticks"), messages.end());
    // Only a change is sent.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "STATUS=5 ticks"), 1);
}

TEST(HeadlessRun, WithoutAWatchdogNoWatchdogMessage) {
    FakeSupervisor supervisor(0);
    TickingProgram program;
    EXPECT_EQ(program.Run(), 0);
    const std::vector<std::string> messages = supervisor.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "WATCHDOG=1"), 0);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "READY=1"), 1);
}

// Outside systemd the status line, which every loop round would make, is never made.
TEST(HeadlessRun, WithoutASupervisorNoStatusIsMade) {
    ASSERT_EQ(std::getenv("NOTIFY_SOCKET"), nullptr);
    TickingProgram program;
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(program.ticks, program.stopAfter);
    EXPECT_EQ(program.statusesMade, 0);
}

TEST(HeadlessRun, FailedLoopEndsWithStatusOneAndItsReason) {
    TickingProgram program;
    program.failInstead = true;
    program.stopAfter = 2;
    EXPECT_EQ(program.Run(), 1);
    EXPECT_EQ(program.errors, std::vector<std::string>{"cannot write an event line: EPIPE (Broken pipe)"});
}

TEST(HeadlessRun, FailureDuringTheShutdownAfterAStopStillEndsWithStatusOne) {
    HeadlessLoop loop;
    std::vector<std::string> errors;
    const HeadlessRun run{[&](std::string_view text) { errors.emplace_back(text); },
                          [&] {
                              loop.Stop();
                              return true;
                          },
                          {},
                          [&] { loop.Fail("lost"); },
                          {}};
    EXPECT_EQ(RunHeadlessProgram(loop, run), 1);
    EXPECT_EQ(errors, std::vector<std::string>{"lost"});
}

TEST(HeadlessRun, StartThatFailsEndsWithStatusOneAndNoReady) {
    FakeSupervisor supervisor(0);
    HeadlessLoop loop;
    const HeadlessRun run{[](std::string_view) {}, [] { return false; }, {}, [] {}, {}};
    EXPECT_EQ(RunHeadlessProgram(loop, run), 1);
    EXPECT_TRUE(supervisor.Messages().empty());
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// The run's key hooks: SIGHUP goes to the reread, and the supervisor's status counts refusals.
TEST(HeadlessRunKeyHooks, StatusCountsTheRefusedAndSighupRereads) {
    FakeSupervisor supervisor(0);
    ASSERT_TRUE(supervisor.Bound());
    HeadlessLoop loop;
    int ticks = 0;
    int reloads = 0;
    const HeadlessRun run{[](std::string_view) {},
                          [&] { return loop.StartTimer(kTickTimerId, kTickPeriodMs); },
                          {[&](int) {
                               ++ticks;
                               if (ticks == 2) raise(SIGHUP);
                               if (ticks == 4) loop.Stop();
                           },
                           {}},
                          [] {},
                          [&] { return std::to_string(ticks) + " ticks"; }};
    const HeadlessKeyHooks key{[&] { ++reloads; }, [&] { return static_cast<std::uint64_t>(ticks >= 3 ? 7 : 0); }};
    EXPECT_EQ(RunHeadlessProgram(loop, run, key), 0);
    EXPECT_EQ(reloads, 1);
    const std::vector<std::string> messages = supervisor.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "STATUS=2 ticks"), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "STATUS=3 ticks, 7 refused"), messages.end());
}

}  // namespace
}  // namespace shell
