// Zantor without a window on loopback: it listens and registers at once, writes the window's
// event lines to its event stream, turns the window's boxes into error lines (a failure on every
// tick once, then counted), and a stop signal shuts every connection down.

#include "game/server/HeadlessServer.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameMessage.h"
#include "tests/game/server/ServerTestSupport.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/NoFreeDescriptors.h"
#include "tests/support/OwnNetworkEnvironment.h"

namespace game::server {
namespace {

using test::kLoopback;
using test::TestClient;

// Splits all that was written so far into lines without their line breaks. Nothing written gives
// an empty vector, so the tests call back() only after a successful Start, which has already
// written the registration line.
std::vector<std::string> Lines(const std::ostringstream& stream) {
    std::vector<std::string> lines;
    std::istringstream in(stream.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Where a test gives the server its port, the server binds it itself: each test runs in a network
// of its own, where nothing else holds the game's port.
[[maybe_unused]] const ::testing::Environment* const kOwnNetwork =
    ::testing::AddGlobalTestEnvironment(new ::test::OwnNetworkEnvironment);
constexpr std::uint16_t kPort = kDefaultGamePort;

class HeadlessServerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::test::OpenBound(directory_, shell::SocketKind::Datagram, {kLoopback, 0}, directoryEndpoint_),
                  shell::kNoSocketError);
        ASSERT_EQ(directory_.SetNonBlocking(true), shell::kNoSocketError);
    }

    // The default "0" leaves the choice of port to the system. Tests that must know the port
    // beforehand pass one from FreeTcpPort or from a socket they hold.
    HeadlessServerSettings Settings(std::string portText = "0") {
        HeadlessServerSettings settings;
        settings.portText = std::move(portText);
        settings.environment.localAddress = localHost_.Source();
        settings.environment.directory = directoryEndpoint_;
        settings.environment.draw = [] { return 0; };
        return settings;
    }

    // Runs the loop until `done` holds, for at most two seconds.
    static bool RunUntil(shell::HeadlessLoop& loop, HeadlessServer& server, const std::function<bool()>& done) {
        // The loop only reports which timer is due; the server does its polling and registering in
        // OnTimer, so without this handler no client would be accepted.
        const shell::HeadlessLoop::Handlers handlers{[&](int id) { server.OnTimer(id); }, {}};
        return test::PollUntil([&] { loop.RunOnce(handlers, 20); }, done, std::chrono::seconds(2));
    }

    // Counts the waiting datagrams and removes them, so a second call would count only those that
    // came since.
    int RegisterDatagrams() {
        int count = 0;
        // Large enough for a registration, which is 50 bytes long.
        std::array<std::uint8_t, 64> buffer{};
        while (directory_.ReceiveFrom(buffer).Ok()) ++count;
        return count;
    }

    ::test::FakeLocalHost localHost_{kLoopback};
    shell::Socket directory_;
    shell::Ipv4Endpoint directoryEndpoint_;
    std::ostringstream events_;
    std::ostringstream errors_;
};

TEST_F(HeadlessServerTest, StartListensRegistersAndRunsBothTimers) {
    shell::HeadlessLoop loop;
    HeadlessServer server(Settings(), loop, events_, errors_);
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(server.Core().IsListening());
    EXPECT_EQ(Lines(events_), std::vector<std::string>{"Registered with Directory Service"});
    EXPECT_EQ(errors_.str(), "");
    EXPECT_EQ(RegisterDatagrams(), 1);
    EXPECT_TRUE(loop.IsTimerRunning(kPollTimerId));
    EXPECT_TRUE(loop.IsTimerRunning(kRegistrationTimerId));
}

TEST_F(HeadlessServerTest, ListensOnTheGivenPortOfTheLocalAddress) {
    const std::uint16_t port = kPort;
    shell::HeadlessLoop loop;
    HeadlessServer server(Settings(std::to_string(port)), loop, events_, errors_);
    ASSERT_TRUE(server.Start());
    const std::optional<shell::Ipv4Endpoint> listening = server.Core().ListeningEndpoint();
    ASSERT_TRUE(listening);
    EXPECT_EQ(*listening, (shell::Ipv4Endpoint{kLoopback, port}));
}

TEST_F(HeadlessServerTest, EachEventIsOneLineAsItHappens) {
    shell::HeadlessLoop loop;
    HeadlessServer server(Settings(), loop, events_, errors_);
    ASSERT_TRUE(server.Start());
    TestClient ann(server.Core().ListeningEndpoint()->port);
    ASSERT_TRUE(RunUntil(loop, server, [&] { return server.Core().ConnectedCount() == 1; }));
    EXPECT_EQ(Lines(events_).back(), "Client 127.0.0.1 Connected");
    ann.Send(MakeNameMessage(RegisterAlias, "ann"));
    // The third line is the alias, after the registration and the connection.
    ASSERT_TRUE(RunUntil(loop, server, [&] { return Lines(events_).size() == 3; }));
    EXPECT_EQ(Lines(events_).back(), "Alias 'ann' Registered");
    ann.Socket().Close();
    ASSERT_TRUE(RunUntil(loop, server, [&] { return server.Core().ConnectedCount() == 0; }));
    EXPECT_EQ(Lines(events_).back(), "127.0.0.1 Disconnected");
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(HeadlessServerTest, PortThatCannotBeBoundIsOneErrorLine) {
    shell::Socket holder;
    shell::Ipv4Endpoint held;
    ASSERT_EQ(::test::OpenListening(holder, {kLoopback, 0}, held), shell::kNoSocketError);

    shell::HeadlessLoop loop;
    HeadlessServer server(Settings(std::to_string(held.port)), loop, events_, errors_);
    EXPECT_FALSE(server.Start());
    // The window's box text, its line break made a space.
    EXPECT_EQ(errors_.str(), "Zantor: Bind failed ! Port is probably in use\n");
    EXPECT_EQ(events_.str(), "");
    EXPECT_FALSE(loop.IsTimerRunning(kPollTimerId));
    EXPECT_FALSE(loop.IsTimerRunning(kRegistrationTimerId));
}

TEST_F(HeadlessServerTest, FailedLookupIsOneErrorLineAndNoListening) {
    // Makes the lookup find no address; it comes before Settings so that the server never sees the
    // earlier one.
    localHost_.address.reset();
    shell::HeadlessLoop loop;
    HeadlessServer server(Settings(), loop, events_, errors_);
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(errors_.str(), "Zantor: Failed to get local address!\n");
    EXPECT_FALSE(server.Core().IsListening());
}

TEST_F(HeadlessServerTest, StopSignalShutsEveryConnectionDownAndEndsWithStatusZero) {
    const std::uint16_t port = kPort;
    const pthread_t main = pthread_self();
    bool closed = false;
    // The signal goes to this thread, where the loop reads it; a signal to the process could be
    // taken by the helper, which does not block it.
    std::thread client([&] {
        ::test::GamePeer ann;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ann.Connect({kLoopback, port}) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Accepted on the next poll.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pthread_kill(main, SIGTERM);
        closed = ann.ReadToEnd(3000).closed;
    });
    const int status = RunHeadlessServer(Settings(std::to_string(port)), events_, errors_);
    client.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(closed);
    const std::vector<std::string> lines = Lines(events_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Registered with Directory Service");
    EXPECT_EQ(lines[1], "Client 127.0.0.1 Connected");
    EXPECT_EQ(errors_.str(), "");
}

// A real EMFILE: a client waits in the backlog while the process has no descriptor left, so
// every poll's accept fails. Standard error gets the cause once, a count every 10 s and a line
// when accept works again; the event lines are the window's.
TEST_F(HeadlessServerTest, AcceptFailingOnEveryTickIsReportedOnceThenCountedEveryTenSeconds) {
    std::int64_t nowMs = 0;
    HeadlessServerSettings settings = Settings();
    settings.clock = [&nowMs] { return nowMs; };
    shell::HeadlessLoop loop;
    HeadlessServer server(std::move(settings), loop, events_, errors_);
    ASSERT_TRUE(server.Start());
    TestClient ann(server.Core().ListeningEndpoint()->port);
    const std::string cause = ": error 10024 WSAEMFILE (Too many open files)";
    {
        const ::test::NoFreeDescriptors exhausted;
        ASSERT_TRUE(exhausted.Active());
        for (; nowMs <= 11000; nowMs += 1000) server.OnTimer(kPollTimerId);
    }
    // Read once descriptors are back: the sanitizers' runtime may need one for a stream.
    EXPECT_EQ(Lines(errors_), (std::vector<std::string>{"Zantor: Accept failed" + cause,
                                                        "Zantor: Accept failed 10 more times" + cause}));
    server.OnTimer(kPollTimerId);
    EXPECT_EQ(Lines(errors_).back(), "Zantor: accept works again after 12 failures");
    EXPECT_EQ(Lines(errors_).size(), 3u);
    EXPECT_EQ(Lines(events_),
              (std::vector<std::string>{"Registered with Directory Service", "Client 127.0.0.1 Connected"}));
    EXPECT_EQ(server.StatusText(), "1 client, 0 games");
}

TEST_F(HeadlessServerTest, RunThatCannotStartEndsWithStatusOne) {
    localHost_.address.reset();
    // Returns without a stop signal, because a failed start never gets as far as waiting for one.
    EXPECT_EQ(RunHeadlessServer(Settings(), events_, errors_), 1);
    EXPECT_EQ(errors_.str(), "Zantor: Failed to get local address!\n");
}

struct PortCase {
    const char* name;
    const char* text;
    // The accepted text itself, not a number; nullopt means that the option is refused.
    std::optional<std::string> port;
};

class PortOptionTest : public testing::TestWithParam<PortCase> {};

TEST_P(PortOptionTest, TakesOnlyADecimalPortFromOneTo65535) {
    // Stricter than the window's port field, which skips leading blanks and ignores trailing
    // letters. "0" is refused here too, although the tests above put it straight into the settings
    // to get a free port.
    EXPECT_EQ(ReadPortOption(GetParam().text), GetParam().port) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PortOptionTest,
    testing::Values(PortCase{"Default", "8000", "8000"}, PortCase{"Lowest", "1", "1"},
                    PortCase{"Highest", "65535", "65535"}, PortCase{"Zero", "0", std::nullopt},
                    PortCase{"TooHigh", "65536", std::nullopt}, PortCase{"Negative", "-1", std::nullopt},
                    PortCase{"Empty", "", std::nullopt}, PortCase{"TrailingLetter", "80x", std::nullopt},
                    PortCase{"LeadingBlank", " 80", std::nullopt}, PortCase{"Hexadecimal", "0x50", std::nullopt},
                    PortCase{"PlusSign", "+8000", std::nullopt}, PortCase{"MinusZero", "-0", std::nullopt},
                    PortCase{"MinusPort", "-8000", std::nullopt}, PortCase{"LeadingZeros", "08100", "8100"}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game::server
