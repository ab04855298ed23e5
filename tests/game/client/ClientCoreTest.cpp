// The client logic against a recording view and real sockets on loopback: the lookup through the
// Directory Service, connecting, the receive poll, the game handlers and every way out.

#include "game/client/ClientCore.h"

#include <sys/socket.h>

#include <cerrno>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/client/QuilletControls.h"
#include "game/protocol/DirectoryDatagram.h"
#include "shell/net/HostResolver.h"
#include "tests/game/client/ClientTestSupport.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/SocketFault.h"

namespace game::client {
namespace {

using test::FakeClientView;
using test::kLoopback;
using test::LoopbackDirectory;
using test::LoopbackServer;
using test::PollUntil;
using test::ShownMessage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Every control the logic enables or disables ("Done" is never touched).
const std::vector<int> kManagedControls = {
    kIdAddress1,
    kIdAddress2,
    kIdAddress3,
    kIdAddress4,
    kIdPort,
    kIdAlias,
    kIdRegisterAlias,
    kIdPlayerList,
    kIdSelectPlayer,
    1073,
    1074,
    1075,
    1076,
    1077,
    1078,
    1079,
    1080,
    1081,
};

// Walks the managed ids and keeps the enabled ones. Comparing the whole result catches a control
// wrongly left on as well as one wrongly left off.
std::vector<int> EnabledControls(const FakeClientView& view) {
    std::vector<int> enabled;
    for (const int id : kManagedControls) {
        if (view.IsEnabled(id)) enabled.push_back(id);
    }
    return enabled;
}

// Turns board positions 0 to 8 into control ids, so expectations can name cells by their place on
// the board.
std::vector<int> Cells(std::initializer_list<int> cells) {
    std::vector<int> ids;
    for (const int cell : cells) ids.push_back(CellId(cell));
    return ids;
}

// The first list is taken by value and extended in place, so the caller's own list is unchanged
// and a braced list can be passed.
std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies into a vector so that fixed-size arrays can be compared with received datagrams.
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The helpers build on each other: StartLookingUp, then Answer and a tick (together Connect), then
// Register, then StartGame. A failed ASSERT inside a helper ends that helper but not the test that
// called it.
class ClientCoreTest : public ::testing::Test {
protected:
    // The peers open on ports the system picks, and localPort 0 asks the same for the client, so
    // no fixed port has to be free.
    void SetUp() override {
        ASSERT_EQ(directory_.Open(), shell::kNoSocketError);
        ASSERT_EQ(server_.Open(), shell::kNoSocketError);
        environment_.localAddress = localHost_.Source();
        environment_.directory = directory_.Endpoint();
        environment_.localPort = 0;
    }

    // The client is built on first use, so a test can still change environment_ before its first
    // call to Client(). Changes to it are meant to come before that call.
    ClientCore& Client() {
        if (!client_) client_ = std::make_unique<ClientCore>(view_, environment_);
        return *client_;
    }

    // Construction and start: the first RESOLVE datagram reaches the directory.
    void StartLookingUp() {
        // The socket has to be open before Start(), which sends the first RESOLVE. No key is set
        // in this fixture, so the request is expected to be the plain datagram, byte for byte.
        ASSERT_TRUE(Client().OpenDirectorySocket());
        Client().Start();
        const auto request = directory_.Receive();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->first, Bytes(BuildResolveDatagram(kGameServiceName)));
        // Answer() sends to LocalAddress(), so that address must be the one the request really
        // came from.
        EXPECT_EQ(request->second, Client().LocalAddress());
    }

    void Answer(const shell::Ipv4Endpoint& server) {
        ASSERT_TRUE(directory_.Send(BuildResolveReply(server.address, server.port), Client().LocalAddress()));
    }

    // Looking up, the answer, the connect and the server's accept.
    void Connect() {
        // IsConnected() holds before Accept() because the system completes a connection to a
        // listening socket by itself. Accept() then hands the test its end of it.
        StartLookingUp();
        Answer(server_.Endpoint());
        Client().OnDirectoryTick();
        ASSERT_TRUE(Client().IsConnected());
        ASSERT_TRUE(server_.Accept());
    }

    void Register(std::string_view alias) {
        view_.SetText(kIdAlias, alias);
        Client().OnRegisterAlias();
        // Reading the record here also takes it off the stream, so the next ReceiveMessage() in a
        // test sees what the client sends after registering.
        const auto sent = server_.ReceiveMessage();
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->type, RegisterAlias);
    }

    // The server sends a record; the client polls until the view shows its effect.
    void Deliver(const GameMessage& message, const std::function<bool()>& shown) {
        // `shown` should name something this record changes. A condition that already holds before
        // the call proves nothing about the record.
        server_.SendMessage(message);
        ASSERT_TRUE(PollUntil([&] { Client().OnReceivePoll(); }, shown));
    }

    void StartGame(std::int32_t token, std::uint8_t movesFirst) {
        GameMessage start = MakeGameStart("opponent", token, false);
        // The raw byte replaces what MakeGameStart set from its bool, so a test can send a value
        // such as 2 that a bool cannot express.
        start.movesFirst = movesFirst;
        Deliver(start, [&] { return view_.GetText(kIdGameStatus) == kGameInProgressText; });
    }

    FakeClientView view_;
    ::test::FakeLocalHost localHost_{kLoopback};
    LoopbackDirectory directory_;
    LoopbackServer server_;
    ClientEnvironment environment_;
    std::unique_ptr<ClientCore> client_;
};

// --- Construction and start ---

TEST_F(ClientCoreTest, StartResetsTheWindowAndAsksTheDirectory) {
    StartLookingUp();
    EXPECT_THAT(EnabledControls(view_), IsEmpty());
    EXPECT_EQ(view_.GetText(kIdDirectoryContact), kRequestSentText);
    EXPECT_EQ(view_.GetText(kIdConnectionStatus), "NOT connected\r\nto Game Server");
    EXPECT_EQ(view_.GetText(kIdGameStatus), "No active game");
    for (const int id : {kIdOwnToken, kIdMoveStatus, kIdOpponent}) EXPECT_EQ(view_.GetText(id), "");
    // Comparing the whole map shows that the lookup timer is the only one running: the receive
    // poll must not start before there is a connection.
    EXPECT_EQ(view_.timers, (std::map<int, int>{{kDirectoryTimerId, 3000}}));
    EXPECT_EQ(Client().LocalAddress().address, kLoopback);
    EXPECT_FALSE(Client().IsSocketHeld());
    EXPECT_FALSE(Client().IsConnected());
}

TEST_F(ClientCoreTest, LocalAddressFailureShowsItsMessageAndEnds) {
    // A host without any address makes the lookup of the local address fail. It is put into
    // environment_ before the first Client() call, which builds the client from it.
    const ::test::FakeLocalHost nothing(std::nullopt);
    environment_.localAddress = nothing.Source();
    EXPECT_FALSE(Client().OpenDirectorySocket());
    EXPECT_THAT(view_.messages, ElementsAre(ShownMessage{"Failed to get local address!", "Client"}));
    EXPECT_EQ(view_.endCalls, 1);
    EXPECT_FALSE(Client().IsDirectorySocketOpen());
}

TEST_F(ClientCoreTest, BindFailureEndsWithoutMessage) {
    // The holder keeps the port for the whole test, so the client's bind fails. It must be a
    // datagram socket, because stream and datagram ports are separate and a stream socket would
    // not be in the way.
    shell::Socket holder;
    shell::Ipv4Endpoint taken;
    ASSERT_EQ(::test::OpenBound(holder, shell::SocketKind::Datagram, {kLoopback, 0}, taken), shell::kNoSocketError);
    environment_.localPort = taken.port;

    EXPECT_FALSE(Client().OpenDirectorySocket());
    EXPECT_THAT(view_.messages, IsEmpty());
    EXPECT_EQ(view_.endCalls, 1);
}

// --- Looking up ---

struct LookupCase {
    // `asksAgain` tells whether the tick that meets this reply sends a new RESOLVE itself or
    // leaves that to a later tick.
    const char* name;
    std::vector<std::uint8_t> reply;  // empty with `send` false: nothing arrives
    bool send;
    bool asksAgain;
};

class LookupReplyTest : public ClientCoreTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupReplyTest, NonAnswersKeepTheClientLookingUp) {
    StartLookingUp();
    if (GetParam().send) {
        ASSERT_TRUE(directory_.Send(GetParam().reply, Client().LocalAddress()));
    }
    // Emptied so that the text found afterwards shows whether this tick wrote it: kRequestSentText
    // after a new request, still empty otherwise.
    view_.SetText(kIdDirectoryContact, "");

    Client().OnTimer(kDirectoryTimerId);

    // When a request is expected, the wait allows time for it. When none is, a zero wait is
    // enough, because the tick has already returned and loopback delivers within the send.
    const auto again = directory_.Receive(GetParam().asksAgain ? test::kPeerDeadline : std::chrono::milliseconds(0));
    EXPECT_EQ(again.has_value(), GetParam().asksAgain);
    if (again) {
        EXPECT_EQ(again->first, Bytes(BuildResolveDatagram(kGameServiceName)));
    }
    EXPECT_EQ(view_.GetText(kIdDirectoryContact), GetParam().asksAgain ? kRequestSentText : "");
    // Whether or not it asks again, the client stays in the lookup: the timer runs on, the socket
    // stays open and no connection is tried.
    EXPECT_TRUE(view_.IsTimerRunning(kDirectoryTimerId));
    EXPECT_FALSE(Client().IsSocketHeld());
    EXPECT_TRUE(Client().IsDirectorySocketOpen());
}

// The port is 32 bits wide, as in the reply, so tests can also send values that do not fit a real
// port.
std::vector<std::uint8_t> ReplyBytes(std::uint32_t port) {
    const ResolveReply reply = BuildResolveReply(kLoopback, port);
    return {reply.begin(), reply.end()};
}

// A reply has eight bytes. With nothing waiting, an empty datagram or nine bytes, the same tick
// asks again. One byte, seven bytes or port zero use up the tick, and no request goes out in it.
INSTANTIATE_TEST_SUITE_P(Replies, LookupReplyTest,
                         ::testing::Values(LookupCase{"NothingWaiting", {}, false, true},
                                           LookupCase{"EmptyDatagram", {}, true, true},
                                           LookupCase{"NineBytes", {127, 0, 0, 1, 64, 31, 0, 0, 0}, true, true},
                                           LookupCase{"PortZero", ReplyBytes(0), true, false},
                                           LookupCase{"OneByte", {127}, true, false},
                                           LookupCase{"SevenBytes", {127, 0, 0, 1, 64, 31, 0}, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCoreTest, PortZeroIsPassedOverAndTheNextTickAsksAgain) {
    StartLookingUp();
    ASSERT_TRUE(directory_.Send(ReplyBytes(0), Client().LocalAddress()));
    Client().OnDirectoryTick();
    // The first tick spends itself on the useless answer. The second finds nothing waiting and so
    // sends a new request.
    EXPECT_FALSE(directory_.TakeWaiting());
    Client().OnDirectoryTick();
    EXPECT_TRUE(directory_.Receive().has_value());
}

TEST_F(ClientCoreTest, TheFirstOfTwoAnswersIsUsed) {
    StartLookingUp();
    LoopbackServer other;
    ASSERT_EQ(other.Open(), shell::kNoSocketError);
    Answer(server_.Endpoint());
    Answer(other.Endpoint());

    // Both answers are already waiting when the tick runs. The first one read leads to a
    // connection, and the lookup socket is then closed, so the second has no effect.
    Client().OnTimer(kDirectoryTimerId);

    EXPECT_TRUE(Client().IsConnected());
    EXPECT_EQ(Client().ServerAddress(), server_.Endpoint());
    EXPECT_TRUE(server_.Accept());
    const std::string port = std::to_string(server_.Endpoint().port);
    EXPECT_EQ(view_.GetText(kIdDirectoryContact), "Received 127.0.0.1:" + port);
    EXPECT_EQ(view_.GetText(kIdAddress1), "127");
    EXPECT_EQ(view_.GetText(kIdAddress2), "0");
    EXPECT_EQ(view_.GetText(kIdAddress3), "0");
    EXPECT_EQ(view_.GetText(kIdAddress4), "1");
    EXPECT_EQ(view_.GetText(kIdPort), port);
    EXPECT_FALSE(view_.IsTimerRunning(kDirectoryTimerId));
    EXPECT_FALSE(Client().IsDirectorySocketOpen());
    // The tick that takes an answer sends no further RESOLVE.
    EXPECT_FALSE(directory_.TakeWaiting());
}

// The high bits leave the low sixteen untouched, so adding them to a real port cannot carry: the
// low half of the sum is still that port.
struct WidePortCase {
    const char* name;
    std::uint32_t highBits;  // added to the server's port in the answer
};

class WidePortTest : public ClientCoreTest, public ::testing::WithParamInterface<WidePortCase> {};

// The contact field shows the answer's whole port as a signed decimal; the connect uses its low
// sixteen bits.
TEST_P(WidePortTest, AnswerPortKeepsItsLowSixteenBits) {
    StartLookingUp();
    const std::uint32_t wide = GetParam().highBits + server_.Endpoint().port;
    ASSERT_TRUE(directory_.Send(ReplyBytes(wide), Client().LocalAddress()));
    Client().OnDirectoryTick();
    // With server port 40000, 0x10000 gives 105536, shown as it is. 0x80000000 gives 2147523648,
    // which is at or above 2^31, so 2^32 is taken off and -2147443648 is shown. 0xFFFF0000 gives
    // -25536. The port field shows 40000 in all three.
    EXPECT_EQ(view_.GetText(kIdDirectoryContact),
              "Received 127.0.0.1:" +
                  std::to_string(static_cast<long long>(wide) - (wide >= 0x80000000u ? 0x100000000LL : 0)));
    EXPECT_EQ(view_.GetText(kIdPort), std::to_string(server_.Endpoint().port));
    EXPECT_TRUE(Client().IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Ports, WidePortTest,
                         ::testing::Values(WidePortCase{"Above65535", 0x10000u}, WidePortCase{"TopBitSet", 0x80000000u},
                                           WidePortCase{"HighHalfAllOnes", 0xFFFF0000u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCoreTest, AnswerBroadcastToTheClientPortIsHeard) {
    // The limited broadcast below stays on loopback; still, it is sent only where no other
    // interface exists, as in the private namespace of scripts/test and scripts/privnet.
    if (!shell::SystemInterfaceList().UpNonLoopbackAddresses().empty()) {
        GTEST_SKIP() << "sends a broadcast: run it in a private network namespace (scripts/privnet)";
    }
    StartLookingUp();
    shell::Socket broadcaster;
    ASSERT_EQ(broadcaster.Open(shell::SocketKind::Datagram), shell::kNoSocketError);
    ASSERT_EQ(broadcaster.SetBroadcast(true), shell::kNoSocketError);
    // Bound to loopback, the limited broadcast leaves through loopback without any route.
    ASSERT_EQ(broadcaster.Bind({kLoopback, 0}), shell::kNoSocketError);
    const ResolveReply reply = BuildResolveReply(kLoopback, server_.Endpoint().port);
    ASSERT_TRUE(broadcaster.SendTo(reply, {shell::kLimitedBroadcast, Client().LocalAddress().port}).Ok());

    // The answer comes from a socket other than the directory's and is addressed to the broadcast
    // address. The client, which has no key here, still takes it.
    EXPECT_TRUE(PollUntil([&] { Client().OnDirectoryTick(); }, [&] { return Client().IsConnected(); }));
    EXPECT_EQ(view_.GetText(kIdDirectoryContact), "Received 127.0.0.1:" + std::to_string(server_.Endpoint().port));
    EXPECT_FALSE(Client().IsDirectorySocketOpen());
    EXPECT_TRUE(server_.Accept());
}

// --- Connecting ---

TEST_F(ClientCoreTest, ConnectFailureShowsOneMessageThenOnlyDoneActs) {
    shell::Socket closedPort;  // bound but not listening: a connect to it is refused
    shell::Ipv4Endpoint refused;
    ASSERT_EQ(::test::OpenBound(closedPort, shell::SocketKind::Stream, {kLoopback, 0}, refused), shell::kNoSocketError);

    StartLookingUp();
    // The lookup itself succeeds, so the single message below comes from the refused connect.
    Answer(refused);
    Client().OnDirectoryTick();

    EXPECT_THAT(view_.messages,
                ElementsAre(ShownMessage{"Connect failed !\n\nIs server address correct ?\nIs port correct ?\n"
                                         "Is server running ?",
                                         "CNoughtsCrossesCLIENT"}));
    EXPECT_FALSE(Client().IsConnected());
    EXPECT_FALSE(Client().IsServerSocketOpen());
    // Neither timer is left running: the client does not go back to the lookup and has no
    // connection to poll.
    EXPECT_THAT(view_.timers, IsEmpty());
    EXPECT_THAT(EnabledControls(view_), IsEmpty());
    EXPECT_EQ(view_.GetText(kIdConnectionStatus), kNotConnectedText);

    // Timer events that still arrive after the failure must do nothing: no second message, no new
    // request and no end. Ending is left to the user's Leave().
    Client().OnTimer(kReceiveTimerId);
    Client().OnTimer(kDirectoryTimerId);
    EXPECT_EQ(view_.messages.size(), 1u);
    EXPECT_FALSE(directory_.TakeWaiting());
    EXPECT_EQ(view_.endCalls, 0);

    Client().Leave();
    EXPECT_EQ(view_.endCalls, 1);
}

TEST_F(ClientCoreTest, DoneBeforeAnyConnectionSendsNothingAndEnds) {
    StartLookingUp();
    Client().Leave();
    EXPECT_EQ(view_.endCalls, 1);
    EXPECT_FALSE(Client().IsDirectorySocketOpen());
    EXPECT_FALSE(directory_.TakeWaiting());
    // A timer event delivered after Leave() must not send through the closed lookup socket or ask
    // again.
    Client().OnTimer(kDirectoryTimerId);
    EXPECT_FALSE(directory_.TakeWaiting());
}

// --- What the user can do in each state ---

TEST_F(ClientCoreTest, EachStateEnablesItsControls) {
    StartLookingUp();
    EXPECT_THAT(EnabledControls(view_), IsEmpty()) << "Not connected";

    // The steps of Connect() are written out because StartLookingUp() has already run, and Start()
    // should not run twice on this client.
    Answer(server_.Endpoint());
    Client().OnDirectoryTick();
    ASSERT_TRUE(server_.Accept());
    EXPECT_THAT(EnabledControls(view_), UnorderedElementsAreArray({kIdAlias, kIdRegisterAlias})) << "Connected";
    EXPECT_EQ(view_.GetText(kIdConnectionStatus), "  CONNECTED\r\nto Game Server");
    // The lookup timer has gone and the receive poll has taken its place; the two do not run
    // together.
    EXPECT_EQ(view_.timers, (std::map<int, int>{{kReceiveTimerId, 100}}));

    Register("ann");
    // Registering locks the alias and opens the choice of an opponent.
    EXPECT_THAT(EnabledControls(view_), UnorderedElementsAreArray({kIdPlayerList, kIdSelectPlayer})) << "Registered";

    // Token 0 plays noughts, and 1 in movesFirst gives this client the first move. The game takes
    // away the select button but leaves the player list enabled.
    StartGame(0, 1);
    EXPECT_THAT(EnabledControls(view_),
                UnorderedElementsAreArray(Concat({kIdPlayerList}, Cells({0, 1, 2, 3, 4, 5, 6, 7, 8}))))
        << "Own move";
    EXPECT_EQ(view_.GetText(kIdMoveStatus), "Your Move");
    EXPECT_EQ(view_.GetText(kIdOpponent), "opponent");

    Client().OnCell(4);
    const auto move = server_.ReceiveMessage();
    ASSERT_TRUE(move.has_value());
    EXPECT_EQ(move->type, Move);
    EXPECT_EQ(move->cell, 4);
    // The client marks its own cell without waiting for the server, which has sent nothing back at
    // this point.
    EXPECT_EQ(view_.GetText(CellId(4)), "0");
    EXPECT_THAT(EnabledControls(view_), UnorderedElementsAreArray({kIdPlayerList})) << "Opponent's move";
    EXPECT_EQ(view_.GetText(kIdMoveStatus), "Opponent's Move");

    // The opponent's mark is the one this client does not play, here X against its own 0.
    Deliver(MakeCellMessage(OpponentMove, 0), [&] { return view_.GetText(CellId(0)) == "X"; });
    // Cells 0 and 4 are taken, so seven of the nine come back on. A marked cell stays disabled
    // when the turn returns.
    EXPECT_THAT(EnabledControls(view_),
                UnorderedElementsAreArray(Concat({kIdPlayerList}, Cells({1, 2, 3, 5, 6, 7, 8}))))
        << "Own move again";
    EXPECT_EQ(view_.GetText(kIdMoveStatus), "Your Move");
}

// --- Registering and choosing ---

TEST_F(ClientCoreTest, BlankAliasIsRefused) {
    // No text was put in the alias field, so the client finds it blank. It stays in the connected
    // state, and the user can try again.
    Connect();
    Client().OnRegisterAlias();
    EXPECT_THAT(view_.messages,
                ElementsAre(ShownMessage{"Alias name cannot be blank", "'Noughts and Crosses' Client"}));
    EXPECT_THAT(EnabledControls(view_), UnorderedElementsAreArray({kIdAlias, kIdRegisterAlias}));
}

TEST_F(ClientCoreTest, LongAliasReachesTheServerCutToFifteen) {
    Connect();
    view_.SetText(kIdAlias, "abcdefghijklmnopqrst");
    Client().OnRegisterAlias();
    const auto sent = server_.ReceiveMessage();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->type, RegisterAlias);
    // Twenty letters typed, the first fifteen sent. The check below shows that the cut is made on
    // the outgoing copy and not in the field.
    EXPECT_EQ(sent->name, "abcdefghijklmno");
    EXPECT_EQ(view_.GetText(kIdAlias), "abcdefghijklmnopqrst");
}

struct CutCase {
    const char* name;
    std::string typed;
    std::string sent;
};

class AliasCutTest : public ClientCoreTest, public ::testing::WithParamInterface<CutCase> {};

// A typed alias goes out cut to 15 bytes at a character boundary; the field keeps the text.
TEST_P(AliasCutTest, SentCutAtACharacterAndFieldKeepsTheText) {
    Connect();
    view_.SetText(kIdAlias, GetParam().typed);
    Client().OnRegisterAlias();
    const auto sent = server_.ReceiveMessage();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->type, RegisterAlias);
    EXPECT_EQ(sent->name, GetParam().sent);
    EXPECT_EQ(view_.GetText(kIdAlias), GetParam().typed);
    // The field is disabled after the send, so the alias the user sees cannot drift from the one
    // that was registered.
    EXPECT_FALSE(view_.IsEnabled(kIdAlias));
}

// The limit is 15 bytes. One letter and seven two-byte characters make exactly 15 and pass whole.
// Eight two-byte characters make 16, and the cut would split the last, so 14 bytes go out. Six
// three-byte characters make 18 and keep five. Thirteen letters and a four-byte character make 17,
// so the 13 letters remain.
INSTANTIATE_TEST_SUITE_P(
    Cuts, AliasCutTest,
    ::testing::Values(CutCase{"Ascii20", "abcdefghijklmnopqrst", "abcdefghijklmno"},
                      CutCase{"Accented15Bytes", "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                              "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
                      CutCase{"Accented16Bytes", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
                      CutCase{"Cjk18Bytes", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D",
                              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D"},
                      CutCase{"FourByteAtTheEdge", "abcdefghijklm\xF0\x9F\x98\x80", "abcdefghijklm"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCoreTest, AliasWithACommaIsRefusedAndNothingIsSent) {
    Connect();
    // Commas separate the names in a player list, so this alias would read there as two players,
    // ann and bob.
    view_.SetText(kIdAlias, "ann,bob");
    Client().OnRegisterAlias();
    EXPECT_THAT(view_.messages,
                ElementsAre(ShownMessage{"Alias name cannot contain a comma", "'Noughts and Crosses' Client"}));
    EXPECT_EQ(view_.GetText(kIdAlias), "ann,bob");
    EXPECT_THAT(EnabledControls(view_), UnorderedElementsAreArray({kIdAlias, kIdRegisterAlias}));
    // The next alias goes out alone: nothing of the refused one was sent before it.
    view_.SetText(kIdAlias, "ann");
    Client().OnRegisterAlias();
    const auto sent = server_.ReceiveMessage();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->name, "ann");
}

TEST_F(ClientCoreTest, SelectingSendsTheHighlightedPlayer) {
    Connect();
    Register("ann");
    // Three names arrive and two are shown, because the client leaves out its own alias, ann.
    Deliver(MakePlayerList("ann,zed,Bob"), [&] { return view_.list.size() == 2; });
    EXPECT_THAT(view_.list, ElementsAre("Bob", "zed"));
    // Nothing in the test picks an entry: the list arrives with its first one highlighted, so Bob
    // is the name that goes out.
    Client().OnSelectPlayer();
    const auto chosen = server_.ReceiveMessage();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->type, ChooseOpponent);
    EXPECT_EQ(chosen->name, "Bob");
    EXPECT_THAT(view_.messages, IsEmpty());
}

TEST_F(ClientCoreTest, SelectingWithAnEmptyListShowsNoPlayerSelected) {
    Connect();
    Register("ann");
    Deliver(MakePlayerList(""), [&] { return view_.timerStarts[kReceiveTimerId] >= 2; });
    // An empty list has no highlighted entry to send, so the client answers with a message
    // instead.
    Client().OnSelectPlayer();
    EXPECT_THAT(view_.messages, ElementsAre(ShownMessage{"No player selected", "'Noughts and Crosses' Client"}));
}

// `alias` is the text in the alias field, which the client cuts as it would for sending before it
// looks for itself in the list. `shown` gives the expected entries in their order.
struct PlayerListCase {
    const char* name;
    const char* list;
    const char* alias;
    std::vector<std::string> shown;
};

class PlayerListTest : public ClientCoreTest, public ::testing::WithParamInterface<PlayerListCase> {};

TEST_P(PlayerListTest, ListsTheOthersSortedWithTheFirstSelected) {
    view_.SetText(kIdAlias, GetParam().alias);
    // An entry from an earlier list must disappear: a new list replaces the old one and is not
    // added to it. The handler is called directly, so this test needs no connection.
    view_.list = {"stale"};
    Client().OnPlayerList(GetParam().list);
    EXPECT_EQ(view_.list, GetParam().shown);
    // The first entry is selected after each fill; with no entries there is no selection.
    EXPECT_EQ(view_.SelectedEntry(), GetParam().shown.empty() ? std::nullopt : std::optional(GetParam().shown.front()));
}

// Nine two-byte characters make 18 bytes and are cut to seven, or 14 bytes, which matches the
// listed name. The accented capital differs from its small form, so that name stays, and it sorts
// after ZOE because its bytes lie above the ASCII letters. Of the two Latin-1 names, the one equal
// byte for byte to the alias is left out.
INSTANTIATE_TEST_SUITE_P(
    Lists, PlayerListTest,
    ::testing::Values(PlayerListCase{"OwnAliasLeftOutIgnoringCase", "ann,Bob,cy", "bob", {"ann", "cy"}},
                      PlayerListCase{"Empty", "", "bob", {}}, PlayerListCase{"OnlyOwnAlias", "BOB", "bob", {}},
                      PlayerListCase{"EmptyPiecesSkipped", "cy,,Ann,", "", {"Ann", "cy"}},
                      // The own alias is the one sent: the typed text cut to 15 bytes.
                      PlayerListCase{"OwnCutAliasLeftOut", "abcdefghijklmno,cy", "abcdefghijklmnopqrst", {"cy"}},
                      PlayerListCase{"OwnAccentedCutAliasLeftOut",
                                     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9,cy",
                                     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                                     {"cy"}},
                      // Only A-Z and a-z fold: an accented capital is another alias.
                      PlayerListCase{"OnlyAsciiLettersFold", "\xC3\x89va,ZOE", "\xC3\xA9va", {"ZOE", "\xC3\x89va"}},
                      PlayerListCase{"Latin1BytesKeptExactly", "Jos\xE9,Jos\xC9", "jos\xE9", {"Jos\xC9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientCoreTest, PlayerListFillsTheListBeforeRegistration) {
    Connect();
    // The connected client has not registered, yet the list is filled. The control itself stays
    // disabled until registration.
    Deliver(MakePlayerList("ann,bob"), [&] { return view_.list.size() == 2; });
    EXPECT_FALSE(view_.IsEnabled(kIdPlayerList));
}

// --- The game ---

struct GameStartCase {
    // `ownToken` and `moveStatus` are the texts expected in the window. `movesFirst` is the raw
    // byte of the record and need not be 0 or 1.
    const char* name;
    std::int32_t token;
    std::uint8_t movesFirst;
    const char* ownToken;
    const char* moveStatus;
    bool cellsEnabled;
};

class GameStartTest : public ClientCoreTest, public ::testing::WithParamInterface<GameStartCase> {};

TEST_P(GameStartTest, ShowsTokenAndWhoseMove) {
    Connect();
    Register("ann");
    StartGame(GetParam().token, GetParam().movesFirst);
    EXPECT_EQ(view_.GetText(kIdOwnToken), GetParam().ownToken);
    EXPECT_EQ(view_.GetText(kIdMoveStatus), GetParam().moveStatus);
    // Cell 0 stands for the whole board, which is empty at this point and so is switched as one.
    EXPECT_EQ(view_.IsEnabled(CellId(0)), GetParam().cellsEnabled);
    EXPECT_FALSE(view_.IsEnabled(kIdSelectPlayer));
    EXPECT_TRUE(view_.IsEnabled(kIdPlayerList));

    // Waiting for any mark, and not for the right one, lets a wrong mark fail at the next line
    // instead of running into the time limit.
    Deliver(MakeCellMessage(OpponentMove, 8), [&] { return !view_.GetText(CellId(8)).empty(); });
    // The opponent gets the opposite mark. The conversion to std::string makes this a comparison
    // of text; two char pointers would be compared by address.
    EXPECT_EQ(view_.GetText(CellId(8)), GetParam().ownToken == std::string("X") ? "0" : "X");
}

// Token 0 means noughts and the other values tried, 1 and 7, mean crosses. For the turn, 1 means
// this client begins, while 0 and 2 both mean the opponent does, so it is not a test for non-zero.
INSTANTIATE_TEST_SUITE_P(Starts, GameStartTest,
                         ::testing::Values(GameStartCase{"NoughtsMovingFirst", 0, 1, "0", "Your Move", true},
                                           GameStartCase{"CrossesMovingSecond", 1, 0, "X", "Opponent's Move", false},
                                           GameStartCase{"MovesFirstTwoIsTheOpponent", 1, 2, "X", "Opponent's Move",
                                                         false},
                                           GameStartCase{"AnyOtherTokenIsCrosses", 7, 1, "X", "Your Move", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class OffBoardMoveTest : public ClientCoreTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(OffBoardMoveTest, MarksNothingButGivesTheTurn) {
    Connect();
    Register("ann");
    // The opponent begins, so the change to kYourMoveText shows that the record was handled.
    StartGame(1, 0);
    Deliver(MakeCellMessage(OpponentMove, GetParam()), [&] { return view_.GetText(kIdMoveStatus) == kYourMoveText; });
    // No cell was marked, so all nine must be empty and enabled: the turn passes as it would after
    // a real move.
    for (int cell = 0; cell < kBoardCells; ++cell) {
        EXPECT_EQ(view_.GetText(CellId(cell)), "") << cell;
        EXPECT_TRUE(view_.IsEnabled(CellId(cell))) << cell;
    }
}

// The values just outside the board on either side, whose cells run from 0 to 8.
INSTANTIATE_TEST_SUITE_P(Cells, OffBoardMoveTest, ::testing::Values(9, -1));

class IgnoredTypeTest : public ClientCoreTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(IgnoredTypeTest, ChangesNothingAndPollsOn) {
    Connect();
    const std::map<int, std::string> before = view_.texts;
    const std::set<int> disabledBefore = view_.disabled;
    // The ignored record carries a list of names, a cell on the board and a result. A client that
    // acted on it as some other type would change a text, the list or the state, and the checks
    // below would show it.
    GameMessage message = MakePlayerList("ann,bob");
    message.type = GetParam();
    message.cell = 3;
    message.result = Won;
    server_.SendMessage(message);
    // A PlayerList behind it shows when the ignored record has been taken.
    const int startsBefore = view_.timerStarts[kReceiveTimerId];
    Deliver(MakePlayerList("zed"), [&] { return !view_.list.empty(); });
    const int polls = view_.timerStarts[kReceiveTimerId] - startsBefore;

    EXPECT_THAT(view_.list, ElementsAre("zed"));
    // One record is taken per poll, so reaching the second list takes at least two restarts, one
    // of them after the ignored record.
    EXPECT_GE(polls, 2);
    // The list behind it fills the list control but writes no text field, so the texts and the
    // disabled set must equal the snapshots.
    EXPECT_EQ(view_.texts, before);
    EXPECT_EQ(view_.disabled, disabledBefore);
    EXPECT_THAT(view_.messages, IsEmpty());
    EXPECT_EQ(view_.timers, (std::map<int, int>{{kReceiveTimerId, 100}}));
    EXPECT_EQ(view_.endCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Types, IgnoredTypeTest, ::testing::Values(0, 2, 3, 7, 8, 255, -1));

// The result is a plain integer and not a GameResult, so a value outside the known ones can be
// listed too.
struct GameOverCase {
    const char* name;
    std::int32_t result;
    std::vector<ShownMessage> shown;
};

class GameOverTest : public ClientCoreTest, public ::testing::WithParamInterface<GameOverCase> {};

TEST_P(GameOverTest, ShowsTheResultThenSaysDisconnectAndEnds) {
    Connect();
    Register("ann");
    StartGame(0, 1);
    // Both start at values the checks below reject, so the test also fails if the callback never
    // runs.
    int endsWhileShown = -1;
    bool pollingWhileShown = true;
    // Runs while the message is on show, which is the moment when the poll must already be stopped
    // and the end not yet asked for.
    view_.onMessage = [&] {
        endsWhileShown = view_.endCalls;
        pollingWhileShown = view_.IsTimerRunning(kReceiveTimerId);
    };

    // An unknown result gives no message but still ends the client, so the wait is for the end and
    // not for a message.
    Deliver(MakeGameOver(static_cast<GameResult>(GetParam().result)), [&] { return view_.endCalls > 0; });

    EXPECT_EQ(view_.messages, GetParam().shown);
    if (!GetParam().shown.empty()) {
        EXPECT_EQ(endsWhileShown, 0) << "the end waits for the message";
        EXPECT_FALSE(pollingWhileShown) << "no poll runs while the poll's message is open";
    }
    EXPECT_EQ(view_.endCalls, 1);
    // The order on the stream is the Disconnect record first and then the end of the stream, so
    // the server learns that the client left on purpose.
    const auto bye = server_.ReceiveMessage();
    ASSERT_TRUE(bye.has_value());
    EXPECT_EQ(bye->type, Disconnect);
    EXPECT_TRUE(server_.SeesEndOfStream());
    EXPECT_FALSE(Client().IsServerSocketOpen());
    EXPECT_FALSE(view_.IsTimerRunning(kReceiveTimerId));
}

INSTANTIATE_TEST_SUITE_P(Results, GameOverTest,
                         ::testing::Values(GameOverCase{"Draw", 0, {{"The game was a draw", "Game Over"}}},
                                           GameOverCase{"Won", 1, {{"Well done! You won", "Game Over"}}},
                                           GameOverCase{"Lost", 2, {{"Unlucky - You lost", "Game Over"}}},
                                           GameOverCase{"UnknownResult", 3, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The connection going away ---

TEST_F(ClientCoreTest, ServerClosingMakesTheClientSayDisconnectAndEnd) {
    Connect();
    // Both directions; the client can still send into the buffer.
    ASSERT_EQ(server_.Connection().Shutdown(), shell::kNoSocketError);
    // The client reads the end of the stream, leaves by itself and ends. The server has shut its
    // receiving side too, so what the client sends is not checked here; the next test does that.
    ASSERT_TRUE(PollUntil([&] { Client().OnReceivePoll(); }, [&] { return view_.endCalls > 0; }));
    EXPECT_THAT(view_.messages, IsEmpty());
    EXPECT_FALSE(Client().IsServerSocketOpen());
    EXPECT_FALSE(view_.IsTimerRunning(kReceiveTimerId));
}

TEST_F(ClientCoreTest, ServerHalfClosingReceivesTheDisconnect) {
    Connect();
    ::shutdown(server_.Connection().NativeHandle(), SHUT_WR);
    // Only the server's sending side is shut. The client sees the end of the stream, while the
    // server can still read what the client sends on its way out.
    ASSERT_TRUE(PollUntil([&] { Client().OnReceivePoll(); }, [&] { return view_.endCalls > 0; }));
    const auto bye = server_.ReceiveMessage();
    ASSERT_TRUE(bye.has_value());
    EXPECT_EQ(bye->type, Disconnect);
    EXPECT_TRUE(server_.SeesEndOfStream());
}

TEST_F(ClientCoreTest, LostConnectionEndsWithoutMessageOrDisconnect) {
    Connect();
    const linger abort{1, 0};  // closing with linger 0 resets the connection
    ::setsockopt(server_.Connection().NativeHandle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    server_.Connection().Close();

    // The reset makes the client's read fail with an error instead of reporting an orderly end,
    // and that path ends the client without going through Leave().
    ASSERT_TRUE(PollUntil([&] { Client().OnReceivePoll(); }, [&] { return view_.endCalls > 0; }));
    EXPECT_THAT(view_.messages, IsEmpty());
    EXPECT_EQ(view_.endCalls, 1);
    // No Leave ran: the socket is still open (no Disconnect, no shutdown) until Close.
    EXPECT_TRUE(Client().IsServerSocketOpen());
    EXPECT_FALSE(view_.IsTimerRunning(kReceiveTimerId));
    // Close() is what releases the socket after a lost connection, where nobody has called
    // Leave().
    Client().Close();
    EXPECT_FALSE(Client().IsServerSocketOpen());
}

TEST_F(ClientCoreTest, CloseWithoutLeaveSendsNoDisconnect) {
    Connect();
    // Close() just drops both sockets. Saying goodbye belongs to Leave(), so the server should
    // find the end of the stream with no record in front of it.
    Client().Close();
    EXPECT_TRUE(server_.SeesEndOfStream());
    EXPECT_FALSE(Client().IsServerSocketOpen());
    EXPECT_FALSE(Client().IsDirectorySocketOpen());
}

TEST_F(ClientCoreTest, LeaveWhileConnectedSaysDisconnect) {
    Connect();
    Client().Leave();
    const auto bye = server_.ReceiveMessage();
    ASSERT_TRUE(bye.has_value());
    EXPECT_EQ(bye->type, Disconnect);
    EXPECT_TRUE(server_.SeesEndOfStream());
    EXPECT_EQ(view_.endCalls, 1);
}

// A send that finds the connection lost ends the client at once, with no message and no
// further receive poll.
TEST_F(ClientCoreTest, MoveThatFindsTheConnectionLostEndsWithoutMessage) {
    Connect();
    Register("ann");
    StartGame(0, 1);
    ASSERT_TRUE(view_.IsTimerRunning(kReceiveTimerId));
    ::test::FailNext(::test::SocketCall::Send, ECONNRESET);

    // The injected error hits the send of this move. The client ends at once inside OnCell,
    // without waiting for a later poll to notice.
    Client().OnCell(4);
    EXPECT_EQ(view_.endCalls, 1);
    EXPECT_THAT(view_.messages, IsEmpty());
    EXPECT_FALSE(view_.IsTimerRunning(kReceiveTimerId));
    // The turn passes to the opponent after a successful send, so it has not passed here.
    EXPECT_EQ(view_.GetText(kIdMoveStatus), "Your Move");
}

TEST_F(ClientCoreTest, MoveThatCannotBeSentLeavesTheTurnAsItWas) {
    Connect();
    Register("ann");
    StartGame(0, 1);
    // The server stops reading: sends end in "would block" once both buffers are full.
    bool full = false;
    // Nothing reads on the other side, so the sends fill the buffers until one is turned down. The
    // bound keeps the loop from running for ever if that never happens.
    for (int i = 0; i < 200000 && !full; ++i) full = !Client().SendGameMessage(MakeTypeOnly(RegisterAlias));
    ASSERT_TRUE(full);
    ASSERT_EQ(view_.endCalls, 0) << "would block is not a lost connection";

    Client().OnCell(4);

    // The mark is set and its cell disabled although the move did not go out. The other cells stay
    // enabled and the status unchanged, because those change only after a successful send.
    EXPECT_EQ(view_.GetText(CellId(4)), "0");
    EXPECT_FALSE(view_.IsEnabled(CellId(4)));
    EXPECT_TRUE(view_.IsEnabled(CellId(0)));
    EXPECT_EQ(view_.GetText(kIdMoveStatus), "Your Move");
    EXPECT_EQ(view_.endCalls, 0);
    EXPECT_THAT(view_.messages, IsEmpty());
}

TEST_F(ClientCoreTest, PartlySentRecordIsFinishedBeforeAnythingElse) {
    Connect();
    bool full = false;
    int sent = 0;
    for (int i = 0; i < 200000 && !full; ++i) {
        full = !Client().SendGameMessage(MakeCellMessage(Move, i % kBoardCells));
        // Counts the records the client accepted. The one it turned down is left out, and the byte
        // total at the end depends on that.
        if (!full) ++sent;
    }
    ASSERT_TRUE(full);

    EXPECT_TRUE(Client().HasUnsentBytes()) << "the last record that fitted was taken only in part";
    // The server reads everything while the client's polls send what was left over.
    std::size_t received = 0;
    std::array<std::uint8_t, 65536> buffer{};
    // One thread plays both sides here, so a blocking read on the server would stop the polls that
    // are meant to send the rest.
    ASSERT_EQ(server_.Connection().SetNonBlocking(true), shell::kNoSocketError);
    const auto deadline = std::chrono::steady_clock::now() + test::kPeerDeadline;
    // Goes on until the client has nothing left over and every accepted record has arrived, with
    // the deadline as a way out if either never happens.
    while (std::chrono::steady_clock::now() < deadline &&
           (Client().HasUnsentBytes() || received < static_cast<std::size_t>(sent) * kGameMessageSize)) {
        // The receive poll also sends what is left of a partly sent record, so the leftover goes
        // out without a further SendGameMessage().
        Client().OnReceivePoll();
        const shell::IoResult got = server_.Connection().Receive(buffer);
        if (got.Ok() && got.bytes > 0) received += static_cast<std::size_t>(got.bytes);
    }
    EXPECT_FALSE(Client().HasUnsentBytes());
    // An exact multiple of the record size shows that the split record was completed and that the
    // refused one left no stray bytes on the stream.
    EXPECT_EQ(received, static_cast<std::size_t>(sent) * kGameMessageSize) << "only whole records on the stream";
    EXPECT_EQ(view_.endCalls, 0);
}

// --- Framing ---

TEST_F(ClientCoreTest, RecordInPiecesIsActedOnOnlyWhenWhole) {
    Connect();
    const GameRecord list = EncodeGameMessage(MakePlayerList("ann,bob"));
    const GameRecord start = EncodeGameMessage(MakeGameStart("ann", 1, true));
    // The bytes go out in three pieces: the first 100 of the list, then the rest of the list with
    // the first 50 of the start, then the rest of the start. The middle piece ends one record and
    // begins the next.
    std::vector<std::uint8_t> rest(list.begin() + 100, list.end());
    rest.insert(rest.end(), start.begin(), start.begin() + 50);

    server_.SendBytes(std::span(list).first(100));
    // Polling before the bytes arrive would restart the poll all the same and prove nothing.
    ASSERT_TRUE(test::WaitReadable(Client().ServerSocket()));
    const int starts = view_.timerStarts[kReceiveTimerId];
    Client().OnReceivePoll();
    EXPECT_THAT(view_.list, IsEmpty());
    EXPECT_EQ(view_.timerStarts[kReceiveTimerId], starts + 1) << "a partial record restarts the poll";

    server_.SendBytes(rest);
    // The list is now whole and is acted on. The 50 bytes behind it must be kept for later without
    // starting a game yet, which the next check shows.
    ASSERT_TRUE(PollUntil([&] { Client().OnReceivePoll(); }, [&] { return view_.list.size() == 2; }));
    EXPECT_EQ(view_.GetText(kIdGameStatus), kNoActiveGameText);

    // The client must join these bytes to the 50 it already holds. Were those lost, the record
    // would be read from the wrong place and the token and name below would not match.
    server_.SendBytes(std::span(start).subspan(50));
    ASSERT_TRUE(PollUntil([&] { Client().OnReceivePoll(); },
                          [&] { return view_.GetText(kIdGameStatus) == kGameInProgressText; }));
    EXPECT_EQ(view_.GetText(kIdOwnToken), "X");
    EXPECT_EQ(view_.GetText(kIdOpponent), "ann");
}

TEST_F(ClientCoreTest, TwoRecordsBackToBackAreTakenOnePerPoll) {
    Connect();
    std::vector<std::uint8_t> both;
    for (const GameRecord& record :
         {EncodeGameMessage(MakePlayerList("ann")), EncodeGameMessage(MakePlayerList("ann,bob"))}) {
        both.insert(both.end(), record.begin(), record.end());
    }
    // Both records leave in one send, so the second is most likely waiting already when the first
    // is taken.
    server_.SendBytes(both);
    // Stops as soon as a list appears. No alias was typed, so ann is not left out as the client's
    // own name.
    ASSERT_TRUE(PollUntil([&] { Client().OnReceivePoll(); }, [&] { return !view_.list.empty(); }));
    EXPECT_THAT(view_.list, ElementsAre("ann"));
    // A single direct poll is enough for the second record. The check before it shows that the
    // first poll left that record alone.
    Client().OnReceivePoll();
    EXPECT_THAT(view_.list, ElementsAre("ann", "bob"));
}

}  // namespace
}  // namespace game::client
