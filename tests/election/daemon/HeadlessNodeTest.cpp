// Vorremund without a window on loopback: the node's lines and its state lines on the event
// stream, the window's boxes as error lines, and the on-state command run one at a time without
// waiting, with its end reported, its time-out, and the whole run with its exit status.

#include "election/daemon/HeadlessNode.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <atomic>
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

#include "election/node/ElectionMessage.h"
#include "election/node/ElectionNode.h"
#include "tests/election/LoopbackHelpers.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/OwnNetworkEnvironment.h"

namespace election {
namespace {

[[maybe_unused]] const ::testing::Environment* const kOwnNetwork =
    ::testing::AddGlobalTestEnvironment(new ::test::OwnNetworkEnvironment);

using test::kLoopback;
using test::kOtherLoopback;
using Clock = std::chrono::steady_clock;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

long CountLines(const std::ostringstream& stream, const std::string& line) {
    const std::vector<std::string> lines = Lines(stream.str());
    return std::count(lines.begin(), lines.end(), line);
}

bool HasLine(const std::ostringstream& stream, const std::string& line) {
    const std::vector<std::string> lines = Lines(stream.str());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HeadlessNodeTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/headless-node-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        for (const std::string& file : files_) std::remove(file.c_str());
        rmdir(folder_.c_str());
    }

    // A shell script in the test's folder, made executable; returns its path.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        files_.push_back(path);
        return path;
    }
    std::string File(const std::string& name) {
        files_.push_back(folder_ + "/" + name);
        return files_.back();
    }

    HeadlessNodeSettings Settings(std::string command = "") {
        HeadlessNodeSettings settings;
        settings.environment.localAddress = localHost_.Source();
        settings.environment.destination = {kLoopback, port_};
        settings.environment.receiveBind = {kLoopback, port_};
        settings.onStateCommand = std::move(command);
        return settings;
    }

    // Runs the loop (timers and children) until `done` holds, for at most five seconds.
    static bool RunUntil(shell::HeadlessLoop& loop, HeadlessNode& node, const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const shell::HeadlessLoop::Handlers handlers{[&](int id) { node.OnTimer(id); }, [&] { node.OnChildren(); }};
        return test::PollUntil([&] { loop.RunOnce(handlers, 20); }, done, limit);
    }

    // A heartbeat from a higher address: a Candidate falls back to Slave.
    void SendHigherHeartbeat() {
        test::LoopbackSender sender(kOtherLoopback);
        ASSERT_EQ(sender.Open(), shell::kNoSocketError);
        ASSERT_TRUE(sender.Send(EncodeElectionMessage(ElectionMessageType::MasterHeartbeatMessage), port_));
    }

    // Three election ticks without a heartbeat: the node stands as Candidate.
    static void StandAsCandidate(HeadlessNode& node) {
        for (int tick = 0; tick < 3; ++tick) node.OnTimer(kElectionTimerId);
    }

    ::test::FakeLocalHost localHost_{kLoopback};
    // The node binds it itself: each test runs in a network of its own, where nothing else holds it.
    static constexpr std::uint16_t port_ = kElectionPort;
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

INSTANTIATE_TEST_SUITE_P(Ends, HeadlessNodeCommandEnd,
                         testing::Values(EndCase{"Success", "exit 0", "on-state Slave: exit status 0"},
                                         EndCase{"Failure", "exit 3", "on-state Slave: exit status 3"},
                                         EndCase{"Signal", "kill -KILL $$", "on-state Slave: killed by signal 9"},
                                         // Not the node's blocked mask: SIGTERM kills it.
                                         EndCase{"Terminated", "kill -TERM $$; sleep 5",
                                                 "on-state Slave: killed by signal 15"}),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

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
    without.Shutdown();

    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(missing), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    StandAsCandidate(node);
    EXPECT_EQ(node.Node().State(), NodeState::Candidate);
    EXPECT_EQ(events_.str(), withoutEvents.str());
    EXPECT_EQ(Lines(errors_.str()),
              (std::vector<std::string>{
                  "Vorremund: on-state '" + missing + "' not started for Slave: No such file or directory",
                  "Vorremund: on-state '" + missing + "' not started for Candidate: No such file or directory"}));
}

TEST_F(HeadlessNodeTest, ElectionPortTakenEndsTheStartWithOneErrorLine) {
    shell::Socket holder;
    ASSERT_EQ(holder.Open(shell::SocketKind::Datagram), shell::kNoSocketError);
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
    for (int tick = 0; tick < 6; ++tick) node.OnTimer(kElectionTimerId);
    EXPECT_EQ(node.Node().State(), NodeState::Master);
    // One line for the run, with its cause; the ticks of the next 10 s add none.
    EXPECT_EQ(errors_.str(), "Vorremund: Failed to send: error 10022 WSAEINVAL (Invalid argument)\n");
    EXPECT_TRUE(HasLine(events_, "MasterHeartbeatMessage sent"));
}

// The state folder holds the one file of each state the node is in, as its state lines say,
// beside the on-state command, and none once the node has shut down.
TEST_F(HeadlessNodeTest, StateFolderHoldsTheFileOfTheNodesStateUntilTheShutdown) {
    HeadlessNodeSettings settings = Settings(Script("role", "exit 0"));
    settings.stateFolder = folder_;
    // No answer ever comes: the node goes on from Candidate to Master by itself.
    settings.environment.destination = {kLoopback, 0};
    shell::HeadlessLoop loop;
    HeadlessNode node(std::move(settings), loop, events_, errors_);
    const auto exists = [&](const char* name) { return access((folder_ + "/" + name).c_str(), F_OK) == 0; };
    ASSERT_TRUE(node.Start());
    EXPECT_TRUE(exists("Slave"));
    StandAsCandidate(node);
    EXPECT_TRUE(exists("Candidate"));
    EXPECT_FALSE(exists("Slave"));
    for (int tick = 0; tick < 6; ++tick) node.OnTimer(kElectionTimerId);
    ASSERT_EQ(node.Node().State(), NodeState::Master);
    EXPECT_TRUE(exists("Master"));
    EXPECT_FALSE(exists("Candidate"));
    ASSERT_TRUE(RunUntil(loop, node, [&] { return !node.IsStateCommandRunning(); }));
    node.Shutdown();
    for (const char* name : {"Slave", "Candidate", "Master"}) EXPECT_FALSE(exists(name)) << name;
    EXPECT_TRUE(HasLine(events_, "state: Master"));
}

TEST_F(HeadlessNodeTest, StateFolderThatCannotBeWrittenEndsTheStartWithOneErrorLine) {
    HeadlessNodeSettings settings = Settings();
    settings.stateFolder = folder_ + "/missing";
    shell::HeadlessLoop loop;
    HeadlessNode node(std::move(settings), loop, events_, errors_);
    EXPECT_FALSE(node.Start());
    EXPECT_EQ(errors_.str(),
              "Vorremund: cannot keep the state file " + folder_ + "/missing/Slave: No such file or directory\n");
}

// A state file that cannot follow a change after the start leaves the file of the state the
// node has left for whatever follows it: the run fails, and the shutdown removes that file.
TEST_F(HeadlessNodeTest, StateFileThatCannotFollowAChangeFailsTheRunAndGoesAtTheShutdown) {
    HeadlessNodeSettings settings = Settings();
    settings.stateFolder = folder_;
    settings.environment.destination = {kLoopback, 0};
    shell::HeadlessLoop loop;
    HeadlessNode node(std::move(settings), loop, events_, errors_);
    const std::string slave = folder_ + "/Slave";
    ASSERT_TRUE(node.Start());
    ASSERT_FALSE(loop.HasFailed());
    // A folder that is not empty where the next state's file goes: the rename cannot replace it.
    const std::string candidate = folder_ + "/Candidate";
    ASSERT_EQ(mkdir(candidate.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((candidate + "/in-the-way").c_str(), 0700), 0);
    StandAsCandidate(node);
    EXPECT_TRUE(loop.HasFailed());
    EXPECT_EQ(loop.FailureText(), kStateFileLostText);
    EXPECT_NE(errors_.str().find("Vorremund: cannot keep the state file " + candidate + ": "), std::string::npos)
        << errors_.str();
    EXPECT_EQ(access(slave.c_str(), F_OK), 0);
    node.Shutdown();
    EXPECT_NE(access(slave.c_str(), F_OK), 0);
    rmdir((candidate + "/in-the-way").c_str());
    rmdir(candidate.c_str());
}

TEST_F(HeadlessNodeTest, StopSignalEndsTheRunWithStatusZero) {
    const pthread_t main = pthread_self();
    std::thread stopper([main] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pthread_kill(main, SIGTERM);
    });
    const int status = RunHeadlessNode(Settings(), events_, errors_);
    stopper.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Lines(events_.str()).front(), "state: Slave");
    EXPECT_EQ(errors_.str(), "");
}

// Each run writes "start STATE NANOSECONDS [OLD]" and "end STATE NANOSECONDS" to the log.
std::string StampedBody(const std::string& log, const std::string& slowFor) {
    return "echo \"start $1 $(date +%s%N) [$VORREMUND_OLD_STATE]\" >> " + log + "\n" + "case \"$1\" in " + slowFor +
           ") sleep 1;; esac\n" + "echo \"end $1 $(date +%s%N)\" >> " + log;
}

struct Stamp {
    bool start = false;
    std::string state;
    long long nanoseconds = 0;
    std::string oldState;
};

std::vector<Stamp> ReadStamps(const std::string& log) {
    std::vector<Stamp> stamps;
    for (const std::string& line : Lines(ReadFile(log))) {
        std::istringstream in(line);
        Stamp stamp;
        std::string kind;
        in >> kind >> stamp.state >> stamp.nanoseconds >> stamp.oldState;
        stamp.start = kind == "start";
        stamps.push_back(stamp);
    }
    return stamps;
}

// Runs never overlap: the log alternates start and end of the same state, in time order.
void ExpectOneAtATime(const std::vector<Stamp>& stamps) {
    ASSERT_EQ(stamps.size() % 2, 0u);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        EXPECT_EQ(stamps[i].start, i % 2 == 0) << "line " << i;
        if (i % 2 == 1) {
            EXPECT_EQ(stamps[i].state, stamps[i - 1].state) << "line " << i;
        }
        if (i > 0) {
            EXPECT_LE(stamps[i - 1].nanoseconds, stamps[i].nanoseconds) << "line " << i;
        }
    }
}

TEST_F(HeadlessNodeTest, SlowCandidateCommandWithFlipsInsideItEndsOnTheNodesFinalState) {
    const std::string log = File("stamps.log");
    const std::string role = File("role");
    const std::string command = Script("stamp", StampedBody(log, "Candidate") + "\necho \"$1\" > " + role);
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(command), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    ASSERT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, "on-state Slave: exit status 0"); }));
    // Candidate (its run takes a second), then Slave, Candidate and Slave while it runs.
    StandAsCandidate(node);
    for (int flip = 0; flip < 2; ++flip) {
        SendHigherHeartbeat();
        ASSERT_TRUE(RunUntil(loop, node, [&] { return node.Node().State() == NodeState::Slave; }));
        if (flip == 0) StandAsCandidate(node);
    }
    ASSERT_TRUE(node.IsStateCommandRunning());
    ASSERT_TRUE(RunUntil(loop, node, [&] { return CountLines(events_, "on-state Slave: exit status 0") == 2; }));
    EXPECT_TRUE(HasLine(events_, "on-state Candidate: exit status 0"));
    EXPECT_TRUE(HasLine(events_, "on-state skipped: Slave Candidate"));
    EXPECT_FALSE(node.IsStateCommandRunning());
    EXPECT_EQ(ReadFile(role), "Slave\n");

    const std::vector<Stamp> stamps = ReadStamps(log);
    ExpectOneAtATime(stamps);
    ASSERT_EQ(stamps.size(), 6u);
    EXPECT_EQ(stamps[0].oldState, "[]");
    EXPECT_EQ(stamps[2].state, "Candidate");
    EXPECT_EQ(stamps[2].oldState, "[Slave]");
    EXPECT_EQ(stamps[4].state, "Slave");
    EXPECT_EQ(stamps[4].oldState, "[Candidate]");
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(HeadlessNodeTest, ManyChangesInARowNeverRunTwoAndNeverStopTheCommands) {
    const std::string log = File("stamps.log");
    const std::string command = Script("stamp", StampedBody(log, "Nothing"));
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(command), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    constexpr int kCycles = 12;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        StandAsCandidate(node);
        SendHigherHeartbeat();
        ASSERT_TRUE(RunUntil(loop, node, [&] { return node.Node().State() == NodeState::Slave; }));
    }
    StandAsCandidate(node);
    ASSERT_TRUE(RunUntil(loop, node, [&] { return !node.IsStateCommandRunning(); }));
    const std::vector<Stamp> stamps = ReadStamps(log);
    ExpectOneAtATime(stamps);
    ASSERT_GE(stamps.size(), 4u);
    EXPECT_EQ(stamps.back().state, "Candidate");
    EXPECT_EQ(node.Node().State(), NodeState::Candidate);
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(HeadlessNodeTest, InheritedOldStateIsNotHandedToTheCommand) {
    const std::string log = File("environment.log");
    const std::string command = Script("environment",
                                       // The raw environment the command was started with: a shell keeps one of two
                                       // entries of a name and would hide the inherited one.
                                       "tr '\\0' '\\n' < /proc/$$/environ | grep -c '^VORREMUND_OLD_STATE=' >> " + log +
                                           "\necho \"[$VORREMUND_OLD_STATE]\" >> " + log);
    ASSERT_EQ(setenv(std::string(kOldStateVariable).c_str(), "Inherited", 1), 0);
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(command), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    const bool ended = RunUntil(loop, node, [&] { return HasLine(events_, "on-state Slave: exit status 0"); });
    unsetenv(std::string(kOldStateVariable).c_str());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ReadFile(log), "1\n[]\n");
}

// The node blocks SIGINT, SIGTERM and SIGCHLD for its loop and ignores SIGPIPE; its command
// starts with none of that (the kernel's own view of the command's first process). The shell
// hands its masks on by exec: read from outside, a shell that is just forking a child has
// signals blocked of its own.
TEST_F(HeadlessNodeTest, CommandStartsWithAnEmptyMaskAndNoSignalIgnored) {
    const std::string log = File("signals.log");
    const std::string command = Script("signals", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > " + log);
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(command), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    ASSERT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, "on-state Slave: exit status 0"); }));
    std::istringstream masks(ReadFile(log));
    std::string blockedName, blocked, ignoredName, ignored;
    masks >> blockedName >> blocked >> ignoredName >> ignored;
    ASSERT_EQ(blockedName, "SigBlk:");
    ASSERT_EQ(ignoredName, "SigIgn:");
    // Bit n - 1 of each mask is signal n; signals the node does not touch may come from the
    // test's own parents.
    for (const int signal : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE}) {
        const unsigned long long bit = 1ull << (signal - 1);
        EXPECT_EQ(std::stoull(blocked, nullptr, 16) & bit, 0u) << "signal " << signal << " blocked";
        EXPECT_EQ(std::stoull(ignored, nullptr, 16) & bit, 0u) << "signal " << signal << " ignored";
    }
}

struct TimeOutCase {
    const char* name;
    const char* body;  // after "echo $$ > PIDFILE"
    const char* line;
    std::chrono::milliseconds within;
};

void PrintTo(const TimeOutCase& row, std::ostream* out) { *out << row.name; }

class HeadlessNodeTimeOut : public HeadlessNodeTest, public testing::WithParamInterface<TimeOutCase> {};

// A command that stopped itself sends SIGCHLD too: a wait that blocked on it would hang the loop
// until the safety kill below, and the end would not be the time-out's.
TEST_P(HeadlessNodeTimeOut, EndsAHungCommandAndTheLoopGoesOnMeanwhile) {
    const std::string pidFile = File("pid");
    const std::string command = Script("hung", "echo $$ > " + pidFile + "\n" + GetParam().body);
    HeadlessNodeSettings settings = Settings(command);
    settings.onStateTimeoutSeconds = 1;
    shell::HeadlessLoop loop;
    HeadlessNode node(std::move(settings), loop, events_, errors_);
    std::atomic<bool> finished = false;
    std::thread safety([&] {
        const auto limit = Clock::now() + GetParam().within + std::chrono::seconds(3);
        while (!finished && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string pid = ReadFile(pidFile);
        if (!finished && !pid.empty()) kill(-std::stoi(pid), SIGKILL);
    });
    ASSERT_TRUE(node.Start());
    StandAsCandidate(node);
    // The receive poll goes on while the command hangs.
    EXPECT_TRUE(RunUntil(loop, node, [&] { return HasLine(events_, "Ignore message from self"); }));
    EXPECT_TRUE(RunUntil(
        loop, node, [&] { return HasLine(events_, GetParam().line); }, GetParam().within))
        << events_.str();
    // The Candidate's run follows at once.
    EXPECT_TRUE(RunUntil(
        loop, node, [&] { return HasLine(events_, "on-state Candidate: exit status 0"); },
        std::chrono::milliseconds(GetParam().within)))
        << events_.str() << errors_.str();
    finished = true;
    safety.join();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HeadlessNodeTimeOut,
    testing::Values(TimeOutCase{"Stopped", "case \"$1\" in Slave) kill -STOP $$;; esac",
                                "on-state Slave: killed by signal 15 after the 1 s time-out", std::chrono::seconds(4)},
                    TimeOutCase{"IgnoresTerm", "case \"$1\" in Slave) trap '' TERM; while :; do sleep 1; done;; esac",
                                "on-state Slave: killed by signal 9 after the 1 s time-out", std::chrono::seconds(9)}),
    [](const testing::TestParamInfo<TimeOutCase>& info) { return std::string(info.param.name); });

TEST_F(HeadlessNodeTest, StatusSaysTheStateAndTheMasterHeard) {
    shell::HeadlessLoop loop;
    HeadlessNode node(Settings(), loop, events_, errors_);
    ASSERT_TRUE(node.Start());
    EXPECT_EQ(node.StatusText(), "Slave");
    StandAsCandidate(node);
    EXPECT_EQ(node.StatusText(), "Candidate");
    SendHigherHeartbeat();
    ASSERT_TRUE(RunUntil(loop, node, [&] { return node.Node().State() == NodeState::Slave; }));
    EXPECT_EQ(node.StatusText(), "Slave, Master 127.0.0.2");
    for (int tick = 0; tick < 6; ++tick) node.OnTimer(kElectionTimerId);
    ASSERT_EQ(node.Node().State(), NodeState::Master);
    const std::string status = node.StatusText();
    ASSERT_EQ(status.size(), std::string("Master since HH:MM:SS").size()) << status;
    EXPECT_TRUE(status.starts_with("Master since ")) << status;
    EXPECT_EQ(status[15], ':');
    EXPECT_EQ(status[18], ':');
}

// The whole run as main starts it, with a command: SIGCHLD reaches the loop even when the
// parent left it ignored (the kernel would reap the command itself and no end would be seen).
TEST_F(HeadlessNodeTest, WholeRunReportsTheCommandsEndEvenWithSigchldIgnoredByTheParent) {
    const std::string done = File("done");
    const std::string command = Script("touch-done", "touch " + done);
    ASSERT_NE(signal(SIGCHLD, SIG_IGN), SIG_ERR);
    const pthread_t main = pthread_self();
    // The stopper thread blocks SIGCHLD as the loop's thread will, so the kernel hands the
    // signal to the loop and not to this thread.
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    sigset_t previous;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &children, &previous), 0);
    std::thread stopper([&] {
        const auto limit = Clock::now() + std::chrono::seconds(5);
        while (access(done.c_str(), F_OK) != 0 && Clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Time for the loop to take the SIGCHLD.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pthread_kill(main, SIGTERM);
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    const int status = RunHeadlessNode(Settings(command), events_, errors_);
    stopper.join();
    signal(SIGCHLD, SIG_DFL);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(HasLine(events_, "on-state Slave: exit status 0")) << events_.str();
    EXPECT_EQ(errors_.str(), "");
}

// A reader that is gone (Vorremund --headless | head -n 1, once head has ended): no SIGPIPE, no
// status 0 after a lost line, one error line with the cause.
TEST_F(HeadlessNodeTest, WholeRunEndsWithStatusOneWhenAnEventLineCannotBeWritten) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    int status = -1;
    {
        __gnu_cxx::stdio_filebuf<char> buffer(ends[1], std::ios::out);
        std::ostream events(&buffer);
        status = RunHeadlessNode(Settings(), events, errors_);
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors_.str(), "Vorremund: cannot write an event line: EPIPE (Broken pipe)\n");
}

TEST(HeadlessNodeOptions, TimeOutIsWholeSecondsFromZeroToADay) {
    EXPECT_EQ(ReadOnStateTimeout("0"), 0);
    EXPECT_EQ(ReadOnStateTimeout("30"), 30);
    EXPECT_EQ(ReadOnStateTimeout("86400"), 86400);
    EXPECT_EQ(ReadOnStateTimeout("86401"), std::nullopt);
    EXPECT_EQ(ReadOnStateTimeout("1.5"), std::nullopt);
    EXPECT_EQ(ReadOnStateTimeout(""), std::nullopt);
    EXPECT_EQ(ReadOnStateTimeout("-1"), std::nullopt);
}

}  // namespace
}  // namespace election
