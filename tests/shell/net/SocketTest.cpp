// The RAII socket on loopback: closing, lost connections without SIGPIPE, address in use,
// datagrams larger than the buffer, failed accepts, and blocking connects cut short by signals.

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "shell/net/Socket.h"
#include "tests/support/Loopback.h"
#include "tests/support/NoFreeDescriptors.h"
#include "tests/support/SocketFault.h"

namespace shell {
namespace {

using ::test::kLoopback;
constexpr Ipv4Endpoint kAnyLoopbackPort{kLoopback, 0};

Ipv4Endpoint BoundEndpoint(const Socket& socket) {
    Ipv4Endpoint local;
    EXPECT_EQ(socket.LocalEndpoint(local), kNoSocketError);
    return local;
}

// A connected pair on loopback: `client` connected to `server`, the accepted end.
struct ConnectedPair {
    Socket listener, client, server;

    // Fails the test at its set-up when a step fails.
    void Open() {
        ASSERT_EQ(listener.Open(SocketKind::Stream), kNoSocketError);
        ASSERT_EQ(listener.Bind(kAnyLoopbackPort), kNoSocketError);
        ASSERT_EQ(listener.Listen(), kNoSocketError);
        ASSERT_EQ(client.Open(SocketKind::Stream), kNoSocketError);
        ASSERT_EQ(client.Connect(BoundEndpoint(listener)), kNoSocketError);
        Ipv4Endpoint peer;
        ASSERT_EQ(listener.Accept(server, peer), kNoSocketError);
        ASSERT_EQ(peer, BoundEndpoint(client));
    }
};

TEST(SocketTest, CloseIsIdempotentAndMoveTransfersOwnership) {
    Socket socket;
    EXPECT_FALSE(socket.IsOpen());
    socket.Close();
    ASSERT_EQ(socket.Open(SocketKind::Datagram), kNoSocketError);
    const int handle = socket.NativeHandle();
    Socket moved(std::move(socket));
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(moved.NativeHandle(), handle);
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
}

TEST(SocketTest, SendAfterPeerClosedIsConnectionLostWithoutSigpipe) {
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Open());
    pair.server.Close();
    const std::array<std::uint8_t, 64> data{};
    // The first sends usually succeed; the peer's reset then makes a later one fail. A
    // SIGPIPE would end the test process here.
    IoResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        result = pair.client.Send(data);
        if (!result.Ok()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.bytes, -1);
    EXPECT_EQ(result.Class(), SocketErrorClass::ConnectionLost) << result.error;
}

TEST(SocketTest, SendAfterOwnShutdownIsConnectionLost) {
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Open());
    ASSERT_EQ(pair.client.Shutdown(), kNoSocketError);
    const std::array<std::uint8_t, 4> data{1, 2, 3, 4};
    const IoResult result = pair.client.Send(data);
    EXPECT_EQ(result.error, WSAESHUTDOWN);
    EXPECT_EQ(result.Class(), SocketErrorClass::ConnectionLost);
}

TEST(SocketTest, ReceiveSeesDataThenOrderlyClose) {
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Open());
    const std::array<std::uint8_t, 3> data{7, 8, 9};
    ASSERT_EQ(pair.client.Send(data).bytes, 3);
    std::array<std::uint8_t, 8> buffer{};
    const IoResult got = pair.server.Receive(buffer);
    ASSERT_EQ(got.bytes, 3);
    EXPECT_EQ(buffer[2], 9);
    pair.client.Close();
    EXPECT_EQ(pair.server.Receive(buffer).bytes, 0);
}

TEST(SocketTest, SecondBindOfSameAddressIsAddressInUse) {
    for (const SocketKind kind : {SocketKind::Stream, SocketKind::Datagram}) {
        Socket first, second;
        ASSERT_EQ(first.Open(kind), kNoSocketError);
        ASSERT_EQ(first.Bind(kAnyLoopbackPort), kNoSocketError);
        if (kind == SocketKind::Stream) {
            ASSERT_EQ(first.Listen(), kNoSocketError);
        }
        ASSERT_EQ(second.Open(kind), kNoSocketError);
        EXPECT_EQ(second.Bind(BoundEndpoint(first)), WSAEADDRINUSE);
    }
}

TEST(SocketTest, ReceiveFromOversizedDatagramReportsFullSizeAndConsumesIt) {
    Socket receiver, sender;
    ASSERT_EQ(receiver.Open(SocketKind::Datagram), kNoSocketError);
    ASSERT_EQ(receiver.Bind(kAnyLoopbackPort), kNoSocketError);
    ASSERT_EQ(sender.Open(SocketKind::Datagram), kNoSocketError);
    ASSERT_EQ(sender.Bind(kAnyLoopbackPort), kNoSocketError);
    std::vector<std::uint8_t> datagram(100);
    for (std::size_t i = 0; i < datagram.size(); ++i) datagram[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(sender.SendTo(datagram, BoundEndpoint(receiver)).bytes, 100);

    std::array<std::uint8_t, 10> buffer{};
    const DatagramResult got = receiver.ReceiveFrom(buffer);
    ASSERT_TRUE(got.Ok());
    EXPECT_EQ(got.bytes, 10);
    EXPECT_EQ(got.datagramSize, 100);
    EXPECT_EQ(buffer[9], 9);
    EXPECT_EQ(got.source, BoundEndpoint(sender));

    ASSERT_EQ(receiver.SetNonBlocking(true), kNoSocketError);
    const DatagramResult none = receiver.ReceiveFrom(buffer);
    EXPECT_EQ(none.error, WSAEWOULDBLOCK);
    EXPECT_EQ(ClassifySocketError(none.error), SocketErrorClass::WouldBlock);
}

TEST(SocketTest, NonBlockingAcceptWithNothingWaitingWouldBlock) {
    Socket listener, accepted;
    ASSERT_EQ(listener.Open(SocketKind::Stream), kNoSocketError);
    ASSERT_EQ(listener.Bind(kAnyLoopbackPort), kNoSocketError);
    ASSERT_EQ(listener.Listen(), kNoSocketError);
    ASSERT_EQ(listener.SetNonBlocking(true), kNoSocketError);
    Ipv4Endpoint peer;
    EXPECT_EQ(listener.Accept(accepted, peer), WSAEWOULDBLOCK);
    EXPECT_FALSE(accepted.IsOpen());
}

// A non-blocking listener on loopback with one client connected and waiting to be accepted.
struct WaitingClient {
    Socket listener, client, accepted;
    Ipv4Endpoint peer;

    // Fails the test at its set-up when a step fails.
    void Open() {
        ASSERT_EQ(listener.Open(SocketKind::Stream), kNoSocketError);
        ASSERT_EQ(listener.Bind(kAnyLoopbackPort), kNoSocketError);
        ASSERT_EQ(listener.Listen(), kNoSocketError);
        ASSERT_EQ(listener.SetNonBlocking(true), kNoSocketError);
        ASSERT_EQ(client.Open(SocketKind::Stream), kNoSocketError);
        ASSERT_EQ(client.Connect(BoundEndpoint(listener)), kNoSocketError);
        ASSERT_TRUE(::test::WaitReadable(listener));
    }

    int Accept() { return listener.Accept(accepted, peer); }
};

struct AcceptErrorCase {
    const char* name;
    int errnoValue;
    int code;
};

void PrintTo(const AcceptErrorCase& row, std::ostream* out) { *out << row.name; }

class AcceptErrorTest : public ::testing::TestWithParam<AcceptErrorCase> {};

// Whatever accept(2) reports, the client behind it is still taken by the next call.
TEST_P(AcceptErrorTest, FailedAcceptReportsItsCodeAndTheNextTakesTheClient) {
    WaitingClient waiting;
    ASSERT_NO_FATAL_FAILURE(waiting.Open());
    ::test::FailNext(::test::SocketCall::Accept, GetParam().errnoValue);
    EXPECT_EQ(waiting.Accept(), GetParam().code);
    EXPECT_FALSE(waiting.accepted.IsOpen());
    ASSERT_EQ(waiting.Accept(), kNoSocketError);
    EXPECT_TRUE(waiting.accepted.IsOpen());
    EXPECT_EQ(waiting.peer, BoundEndpoint(waiting.client));
}

// Linux hands up the network error of a connection that died in the backlog; its manual says to
// treat those like EAGAIN, and they read as would-block (10035). Running out of descriptors or
// memory keeps its own code.
constexpr AcceptErrorCase kAcceptErrorCases[] = {
    {"ECONNABORTED", ECONNABORTED, 10035},
    {"EPROTO", EPROTO, 10035},
    {"ENETDOWN", ENETDOWN, 10035},
    {"ENOPROTOOPT", ENOPROTOOPT, 10035},
    {"EHOSTDOWN", EHOSTDOWN, 10035},
    {"ENONET", ENONET, 10035},
    {"EHOSTUNREACH", EHOSTUNREACH, 10035},
    {"EOPNOTSUPP", EOPNOTSUPP, 10035},
    {"ENETUNREACH", ENETUNREACH, 10035},
    {"EAGAIN", EAGAIN, 10035},
    {"EMFILE", EMFILE, 10024},
    {"ENFILE", ENFILE, 20000 + ENFILE},
    {"ENOBUFS", ENOBUFS, 10055},
    {"ENOMEM", ENOMEM, 20000 + ENOMEM},
};

INSTANTIATE_TEST_SUITE_P(Errors, AcceptErrorTest, ::testing::ValuesIn(kAcceptErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The kernel's own EMFILE: accept takes no descriptor and leaves the client waiting.
TEST(SocketTest, AcceptWithNoFreeDescriptorIsOutOfFilesAndLeavesTheClientWaiting) {
    WaitingClient waiting;
    ASSERT_NO_FATAL_FAILURE(waiting.Open());
    {
        ::test::NoFreeDescriptors none;
        ASSERT_TRUE(none.Active());
        EXPECT_EQ(waiting.Accept(), WSAEMFILE);
        EXPECT_FALSE(waiting.accepted.IsOpen());
    }
    ASSERT_EQ(waiting.Accept(), kNoSocketError);
    EXPECT_EQ(waiting.peer, BoundEndpoint(waiting.client));
}

// A listener whose backlog is full: Linux drops further connection requests to it without an
// answer, so a blocking connect waits while the client sends its request again (first after
// about 1 s), until the backlog has room or the listener is gone.
struct FullBacklog {
    Socket listener, queued;

    // Fails the test at its set-up when a step fails.
    void Open() {
        ASSERT_EQ(listener.Open(SocketKind::Stream), kNoSocketError);
        ASSERT_EQ(listener.Bind(kAnyLoopbackPort), kNoSocketError);
        // A backlog of 0 holds one connection.
        ASSERT_EQ(::listen(listener.NativeHandle(), 0), 0);
        ASSERT_EQ(queued.Open(SocketKind::Stream), kNoSocketError);
        ASSERT_EQ(queued.Connect(BoundEndpoint(listener)), kNoSocketError);
    }
};

std::atomic<int> gSignalsCaught{0};
void CountSignal(int) { gSignalsCaught.fetch_add(1); }

// From its own thread, interrupts the thread that made it with SIGUSR1 at 200 ms (inside the
// connect) and at 600 ms (inside whatever waits after it), and does `act` at 300 ms. The handler
// is installed without SA_RESTART, so each signal cuts the blocking call short with EINTR.
class Interrupter {
public:
    explicit Interrupter(std::function<void()> act) : target_(::pthread_self()) {
        struct sigaction handler {};
        handler.sa_handler = CountSignal;
        sigemptyset(&handler.sa_mask);
        ::sigaction(SIGUSR1, &handler, &saved_);
        gSignalsCaught = 0;
        thread_ = std::thread([this, act = std::move(act)] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::pthread_kill(target_, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (act) act();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::pthread_kill(target_, SIGUSR1);
        });
    }
    ~Interrupter() {
        if (thread_.joinable()) thread_.join();
        ::sigaction(SIGUSR1, &saved_, nullptr);
    }
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    // Waits until both signals have been sent and returns how many the handler caught.
    int Finish() {
        thread_.join();
        return gSignalsCaught.load();
    }

private:
    pthread_t target_;
    struct sigaction saved_ {};
    std::thread thread_;
};

struct InterruptedConnectCase {
    const char* name;
    std::optional<int> limitMs;  // none: the unbounded connect
    enum { Accept, CloseListener, Nothing } then;
    int code;
};

void PrintTo(const InterruptedConnectCase& row, std::ostream* out) { *out << row.name; }

class InterruptedConnectTest : public ::testing::TestWithParam<InterruptedConnectCase> {};

// A signal during a blocking connect neither ends it nor shortens its bound: the outcome is the
// connection's own (made once the backlog has room, refused once the listener has gone), or the
// bound passing as a whole.
TEST_P(InterruptedConnectTest, OutcomeIsTheConnectionsOwn) {
    const InterruptedConnectCase& row = GetParam();
    FullBacklog backlog;
    ASSERT_NO_FATAL_FAILURE(backlog.Open());
    const Ipv4Endpoint server = BoundEndpoint(backlog.listener);
    Socket client;
    ASSERT_EQ(client.Open(SocketKind::Stream), kNoSocketError);

    const auto start = std::chrono::steady_clock::now();
    int acceptCode = kNoSocketError;
    Interrupter interrupter([&] {
        Socket accepted;
        Ipv4Endpoint peer;
        if (row.then == InterruptedConnectCase::Accept) acceptCode = backlog.listener.Accept(accepted, peer);
        if (row.then == InterruptedConnectCase::CloseListener) backlog.listener.Close();
    });
    const int result = row.limitMs ? client.Connect(server, *row.limitMs) : client.Connect(server);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(interrupter.Finish(), 2);
    EXPECT_EQ(acceptCode, kNoSocketError);

    EXPECT_EQ(result, row.code);
    if (row.then == InterruptedConnectCase::Nothing) {
        // The whole bound, and not a fresh one from each signal.
        EXPECT_GE(elapsed, std::chrono::milliseconds(*row.limitMs));
        EXPECT_LT(elapsed, std::chrono::milliseconds(*row.limitMs + 400));
    }
    if (row.code == kNoSocketError) {
        Ipv4Endpoint local;
        EXPECT_EQ(client.LocalEndpoint(local), kNoSocketError);
        const std::array<std::uint8_t, 1> byte{1};
        EXPECT_EQ(client.Send(byte).bytes, 1);
    }
}

// 10061: refused; 10036: in progress, the bound's failure.
INSTANTIATE_TEST_SUITE_P(
    Rows, InterruptedConnectTest,
    ::testing::Values(
        InterruptedConnectCase{"BoundedMade", 5000, InterruptedConnectCase::Accept, kNoSocketError},
        InterruptedConnectCase{"BoundedRefused", 5000, InterruptedConnectCase::CloseListener, 10061},
        InterruptedConnectCase{"BoundPasses", 1500, InterruptedConnectCase::Nothing, 10036},
        InterruptedConnectCase{"UnboundedMade", std::nullopt, InterruptedConnectCase::Accept, kNoSocketError},
        InterruptedConnectCase{"UnboundedRefused", std::nullopt, InterruptedConnectCase::CloseListener, 10061}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocketTest, WaitReadableTimesOutEmptyAndSeesAWaitingDatagram) {
    Socket receiver, sender;
    ASSERT_EQ(receiver.Open(SocketKind::Datagram), kNoSocketError);
    ASSERT_EQ(receiver.Bind(kAnyLoopbackPort), kNoSocketError);
    ASSERT_EQ(sender.Open(SocketKind::Datagram), kNoSocketError);
    const WaitResult empty = receiver.WaitReadable(20);
    EXPECT_FALSE(empty.ready);
    EXPECT_EQ(empty.error, kNoSocketError);

    const std::array<std::uint8_t, 4> datagram{1, 2, 3, 4};
    ASSERT_EQ(sender.SendTo(datagram, BoundEndpoint(receiver)).bytes, 4);
    const WaitResult waiting = receiver.WaitReadable(1000);
    EXPECT_TRUE(waiting.ready);
    EXPECT_EQ(waiting.error, kNoSocketError);
}

// A missing option would only show on a real network: a blocked poll tick or EACCES on a send.
TEST(SocketTest, BroadcastDatagramHasBroadcastOnAndWaitsOnlyWhenAsked) {
    for (const Waiting waiting : {Waiting::Blocking, Waiting::NonBlocking}) {
        Socket socket;
        ASSERT_EQ(socket.OpenBroadcastDatagram(waiting), kNoSocketError);
        int broadcast = 0;
        socklen_t length = sizeof broadcast;
        ASSERT_EQ(::getsockopt(socket.NativeHandle(), SOL_SOCKET, SO_BROADCAST, &broadcast, &length), 0);
        EXPECT_NE(broadcast, 0);
        int type = 0;
        length = sizeof type;
        ASSERT_EQ(::getsockopt(socket.NativeHandle(), SOL_SOCKET, SO_TYPE, &type, &length), 0);
        EXPECT_EQ(type, SOCK_DGRAM);
        const bool nonBlocking = (::fcntl(socket.NativeHandle(), F_GETFL, 0) & O_NONBLOCK) != 0;
        EXPECT_EQ(nonBlocking, waiting == Waiting::NonBlocking);
    }
}

}  // namespace
}  // namespace shell
