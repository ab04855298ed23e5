// Vorremund without a window on loopback: the node's lines and its state lines on the event
// stream, the window's boxes as error lines, and the on-state command started without waiting,
// with its end reported.

#include "election/HeadlessNode.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "election/ElectionNode.h"
#include "tests/election/LoopbackHelpers.h"
#include "tests/support/FakeLocalHost.h"

namespace election {
namespace {

using test::FreeUdpPort;
using test::kLoopback;
using Clock = std::chrono::steady_clock;

// Runs a node and its loop inside the test process and judges it by the text it writes to an event
// stream and an error stream. Tests call OnTimer themselves to force state changes at once, or run
// the loop until an expected line turns up. The fixture supplies a temporary folder for on-state
// scripts and a UDP port used as both destination and receive address, so a node hears its own
// sends. Start has to succeed before ticks are fed in, and two nodes in one test must not hold
// that port together.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Matches complete lines, so a longer line that merely contains the text does not count. The
// stream is split afresh on each call, which lets RunUntil use this as its condition while the
// node is still writing.
bool HasLine(const std::ostringstream& stream, const std::string& line) {
    const std::vector<std::string> lines = Lines(stream.str());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A file that cannot be opened gives an empty string, so a script that never wrote its log shows
// up as a failed comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HeadlessNodeTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/headless-node-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const std::optional<std::uint16_t> port = FreeUdpPort();
        ASSERT_TRUE(port.has_value()) << "no free UDP port on loopback";
        port_ = *port;
    }
    void TearDown() override {
        // Files go first, because rmdir removes only an empty directory. A file a test creates
        // without registering it in files_ would leave the folder behind.
        for (const std::string& file : files_) std::remove(file.c_str());
        rmdir(folder_.c_str());
    }

    // A shell script in the test's folder, made executable; returns its path.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = folder_ + "/" + name;
        // The stream is a temporary, closed at the end of this statement. A script still open for
        // writing could not be executed on Linux.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        files_.push_back(path);
        return path;
    }
    // Only reserves a path and registers it for removal; the file itself appears when a script
    // writes to it.
    std::string File(const std::string& name) {
        files_.push_back(folder_ + "/" + name);
        return files_.back();
    }

    // Reads port_ and localHost_ at the time of the call, so a test that wants a failing lookup
    // changes localHost_ first.
    HeadlessNodeSettings Settings(std::string command = "") {
        HeadlessNodeSettings settings;
        settings.environment.localAddress = localHost_.Source();
        settings.environment.destination = {kLoopback, port_};
        settings.environment.receiveBind = {kLoopback, port_};
        settings.onStateCommand = std::move(command);
        return settings;
    }

    // Runs the loop (timers and children) until `done` holds, for at most five seconds.
    static bool RunUntil(shell::HeadlessLoop& loop, HeadlessNode& node, const std::function<bool()>& done) {
        // Both handlers are needed: the first passes timer ticks to the node, the second lets it
        // report commands that have ended. Without the second, waiting for an "exit status" line
        // would run into the time limit.
        const shell::HeadlessLoop::Handlers handlers{[&](int id) { node.OnTimer(id); }, [&] { node.OnChildren(); }};
        return test::PollUntil([&] { loop.RunOnce(handlers, 20); }, done, std::chrono::seconds(5));
    }

    // Three election ticks without a heartbeat: the node stands as Candidate.
    static void StandAsCandidate(HeadlessNode& node) {
        for (int tick = 0; tick < 3; ++tick) node.OnTimer(kElectionTimerId);
    }

    testsupport::FakeLocalHost localHost_{kLoopback};
    std::uint16_t port_ = 0;
    std::string folder_;
    std::vector<std::string> files_;
    std::ostringstream events_;
    std::ostringstream errors_;
};

TEST_F(HeadlessNodeTest, StartShowsTheFirstStateAndRunsBothTimers) {
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    EXPECT_EQ(Lines(events_.str()), (std::vector<std::string>{"state: Slave", "Initialised (Slave state)"}));
    EXPECT_TRUE(loop.IsTimerRunning(kElectionTimerId));
    EXPECT_TRUE(loop.IsTimerRunning(kReceiveTimerId));
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(HeadlessNodeTest, EachChangeIsTheNodesLineThenAStateLine) {
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    StandAsCandidate(node);
    const std::vector<std::string> lines = Lines(events_.str());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "StateChange Slave -> Candidate");
    EXPECT_EQ(lines[3], "state: Candidate");
    EXPECT_EQ(lines[4], "ElectionTriggerMessage sent");
    // Its own trigger comes back on loopback and is recognised.
    ASSERT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, "Ignore message from self"); }));
}

// With the receive timer stopped, the loop's readiness alone moves what arrives into the node's
// queue: four times what the kernel's queue holds, no line until the poll, then every one.
TEST_F(HeadlessNodeTest, DatagramsLeaveTheSocketAsTheyArriveAndWaitForThePoll) {
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    loop.StopTimer(kReceiveTimerId);
    test::LoopbackSender other(test::kOtherLoopback);
    ASSERT_EQ(other.Open(), shell::kNoSocketError);
    const std::uint8_t heartbeat[] = {0, 0, 0, 0};
    const shell::HeadlessLoop::Handlers handlers{[&](int id) { node.OnTimer(id); }, [&] { node.OnChildren(); }};
    constexpr int kBursts = 10;
    constexpr int kBurst = 100;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(other.Send(heartbeat, port_));
        for (int round = 0; round < 3; ++round)
            ASSERT_EQ(loop.RunOnce(handlers, 10), shell::HeadlessLoop::Outcome::Running);
    }
    EXPECT_EQ(Lines(events_.str()).size(), 2u);
    node.OnTimer(kReceiveTimerId);
    const std::vector<std::string> lines = Lines(events_.str());
    EXPECT_EQ(lines.size(), 2u + 2u * kBursts * kBurst);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "S recd M_Heartbeat"), kBursts * kBurst);
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(HeadlessNodeTest, CommandGetsTheNewStateAsArgumentAndTheOldInTheEnvironment) {
    const std::string log = File("states.log");
    // The script logs its argument count, the first argument and the old state in brackets. The
    // brackets make an absent old state visible: the first run logs "1 Slave []", the second "1
    // Candidate [Slave]".
    const std::string command = Script("log-state", "echo \"$# $1 [$VORREMUND_OLD_STATE]\" >> " + log);
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(command), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    // The node does not wait for its command, so two runs started close together may write in
    // either order: the first one ends before the next change.
    ASSERT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, "on-state Slave: exit status 0"); }));
    StandAsCandidate(node);
    ASSERT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, "on-state Candidate: exit status 0"); }));
    EXPECT_EQ(ReadFile(log), "1 Slave []\n1 Candidate [Slave]\n");
    EXPECT_EQ(errors_.str(), "");
}

// One way for a command to end: the body of the script, and the event line the node must write for
// it.
struct EndCase {
    const char* name;
    const char* body;
    const char* line;
};

void PrintTo(const EndCase& row, std::ostream* out) { *out << row.name; }

class HeadlessNodeCommandEnd : public HeadlessNodeTest, public testing::WithParamInterface<EndCase> {};

TEST_P(HeadlessNodeCommandEnd, IsReportedAsOneLine) {
    const std::string command = Script("end", GetParam().body);
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(command), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    EXPECT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, GetParam().line); })) << events_.str();
}

// In the scripts $$ is the shell's own process id, so the shell kills itself. If SIGTERM were
// blocked in the child, the last script would carry on into its sleep and end without the expected
// "killed by signal 15".
INSTANTIATE_TEST_SUITE_P(Ends, HeadlessNodeCommandEnd,
                         testing::Values(EndCase{"Success", "exit 0", "on-state Slave: exit status 0"},
                                         EndCase{"Failure", "exit 3", "on-state Slave: exit status 3"},
                                         EndCase{"Signal", "kill -KILL $$", "on-state Slave: killed by signal 9"},
                                         // Not the node's blocked mask: SIGTERM kills it.
                                         EndCase{"Terminated", "kill -TERM $$; sleep 5",
                                                 "on-state Slave: killed by signal 15"}),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Each run of the script sleeps for a second, so waiting for even one of the two would break the
// 500 ms limit.
TEST_F(HeadlessNodeTest, NodeDoesNotWaitForItsCommand) {
    const std::string command = Script("slow", "sleep 1");
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(command), loop, events_, errors_);
    const auto start = Clock::now();
    ASSERT_TRUE(node.Start());
    StandAsCandidate(node);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    // The receive poll goes on while both commands run.
    ASSERT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, "Ignore message from self"); }));
    // The command for Slave is still asleep here, which shows that the node's own trigger was
    // received while a command was running.
    EXPECT_FALSE(HasLine(events_, "on-state Slave: exit status 0"));
    ASSERT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, "on-state Candidate: exit status 0"); }));
}

TEST_F(HeadlessNodeTest, CommandThatCannotStartIsReportedAndChangesNothing) {
    const std::string missing = folder_ + "/no-such-program";
    shell::HeadlessLoop withoutLoop;
    std::ostringstream withoutEvents;
    std::ostringstream withoutErrors;
    HeadlessNode without(Settings(), withoutLoop, withoutEvents, withoutErrors);
    ASSERT_TRUE(without.Start());
    StandAsCandidate(without);
    // Both nodes use the same port, so the first has to let go of it before the second starts.
    without.Shutdown();

    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(missing), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    StandAsCandidate(node);
    EXPECT_EQ(node.Node().State(), NodeState::Candidate);
    // Neither loop has run, so no received datagrams can add lines and the two streams can be
    // compared exactly.
    EXPECT_EQ(events_.str(), withoutEvents.str());
    EXPECT_EQ(Lines(errors_.str()),
              (std::vector<std::string>{
                  "Vorremund: on-state '" + missing + "' not started for Slave: No such file or directory",
                  "Vorremund: on-state '" + missing + "' not started for Candidate: No such file or directory"}));
}

// The holder keeps the port bound for the whole test. The window shows this message on two lines;
// here the line break becomes a space, so that one failure stays one line.
TEST_F(HeadlessNodeTest, ElectionPortTakenEndsTheStartWithOneErrorLine) {
    shell::Socket holder;
    holder.Open(shell::SocketKind::Datagram);
    ASSERT_EQ(holder.Bind({kLoopback, port_}), shell::kNoSocketError);
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(), loop, events_, errors_);
    EXPECT_FALSE(node.Start());
    EXPECT_EQ(errors_.str(), "Vorremund: Bind failed ! Port is probably in use\n");
    EXPECT_EQ(events_.str(), "");
    EXPECT_FALSE(loop.IsTimerRunning(kElectionTimerId));
}

TEST_F(HeadlessNodeTest, FailedLookupEndsTheStartWithOneErrorLine) {
    localHost_.address.reset();
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(), loop, events_, errors_);
    EXPECT_FALSE(node.Start());
    EXPECT_EQ(errors_.str(), "Vorremund: Failed to get local address!\n");
}

TEST_F(HeadlessNodeTest, SendFailureIsOneErrorLineForTheWholeRunAndNothingBlocks) {
    HeadlessNodeSettings settings = Settings();
    // Linux refuses a datagram to port 0.
    settings.environment.destination = {kLoopback, 0};
    shell::HeadlessLoop loop;
    HeadlessNode node(std::move(settings), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    StandAsCandidate(node);
    // With the three ticks before, this makes nine. The trigger and the heartbeats all fail, and
    // with no success in between they form one run and give one error line.
    for (int tick = 0; tick < 6; ++tick) node.OnTimer(kElectionTimerId);
    EXPECT_EQ(node.Node().State(), NodeState::Master);
    EXPECT_EQ(errors_.str(), "Vorremund: Failed to send\n");
    EXPECT_TRUE(HasLine(events_, "MasterHeartbeatMessage sent"));
}

TEST_F(HeadlessNodeTest, StopSignalEndsTheRunWithStatusZero) {
    // Taken outside the lambda, because inside it pthread_self would name the stopper thread.
    const pthread_t main = pthread_self();
    std::thread stopper([main] {
        // The pause gives the node time to start, so that the signal ends a running loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pthread_kill(main, SIGTERM);
    });
    const int status = RunHeadlessNode(Settings(), events_, errors_);
    // A std::thread destroyed while still joinable terminates the program, so the join comes
    // before the checks.
    stopper.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Lines(events_.str()).front(), "state: Slave");
    EXPECT_EQ(errors_.str(), "");
}

}  // namespace
}  // namespace election
