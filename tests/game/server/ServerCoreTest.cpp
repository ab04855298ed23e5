// ServerCore over real loopback sockets, with a recording view in place of the window.

#include "game/server/ServerCore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game/protocol/DirectoryDatagram.h"
#include "game/server/ServerEventText.h"
#include "tests/game/server/ServerTestSupport.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/NoFreeDescriptors.h"
#include "tests/support/SocketFault.h"

namespace game::server {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace game::server::test;

const std::string kConnected = "Client 127.0.0.1 Connected";

// The window's two timers: polling (1) every 100 ms, registration (2) every 10 s.
constexpr TimerCall kStartPoll{true, 1, 100};
constexpr TimerCall kStopPoll{false, 1, 0};
constexpr TimerCall kStartRegistration{true, 2, 10000};
const std::string kDisconnected = "127.0.0.1 Disconnected";

class ServerCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::test::OpenBound(directory_, shell::SocketKind::Datagram, {kLoopback, 0}, directoryEndpoint_),
                  shell::kNoSocketError);
        core_ = std::make_unique<ServerCore>(view_, Environment([this] { return draw_; }));
        ASSERT_TRUE(core_->OpenDirectorySocket());
        ASSERT_TRUE(core_->Start());
        // What Start shows has its own test; the others follow the counters from here on.
        view_.clientCounts.clear();
        view_.gameCounts.clear();
        // Port 0: the system picks a free port for each test.
        view_.portText = "0";
    }

    ServerEnvironment Environment(NumberDraw draw) const {
        return ServerEnvironment{directoryEndpoint_, std::move(draw), localHost_.Source()};
    }

    void Enable() {
        ASSERT_TRUE(core_->EnableServer());
        port_ = core_->ListeningEndpoint()->port;
    }

    void Tick() { core_->PollConnections(); }

    // The server enabled with `clients` clients; slot 0 registered as ann, slot 1 as bob.
    void EnableWithAnnAndBob(int clients) {
        Enable();
        for (int i = 0; i < clients; ++i) Connect();
        Register(0, "ann");
        Register(1, "bob");
    }

    // One tick, once the server has bytes from the client in `slot` at hand.
    void TickFor(int slot) {
        EXPECT_TRUE(WaitReadable(core_->Connection(slot).socket)) << "nothing came from slot " << slot;
        Tick();
    }

    // A new client, accepted into the lowest free slot.
    TestClient& Connect(int receiveBuffer = 0) {
        clients_.push_back(std::make_unique<TestClient>(port_, receiveBuffer));
        EXPECT_TRUE(clients_.back()->Connected());
        const int wanted = core_->ConnectedCount() + 1;
        EXPECT_TRUE(PollUntil([&] { Tick(); }, [&] { return core_->ConnectedCount() == wanted; }));
        return *clients_.back();
    }

    TestClient& Client(int index) { return *clients_[static_cast<std::size_t>(index)]; }

    void SendFrom(int slot, const GameMessage& message) {
        Client(slot).Send(message);
        TickFor(slot);
    }
    void Register(int slot, std::string_view alias) { SendFrom(slot, MakeNameMessage(RegisterAlias, alias)); }
    void Choose(int slot, std::string_view alias) { SendFrom(slot, MakeNameMessage(ChooseOpponent, alias)); }
    void MoveFrom(int slot, int cell) { SendFrom(slot, MakeCellMessage(Move, cell)); }

    // The next datagram at the stand-in Directory Service.
    std::vector<std::uint8_t> ReceiveDatagram() {
        if (!WaitReadable(directory_)) return {};
        std::vector<std::uint8_t> buffer(512);
        const shell::DatagramResult result = directory_.ReceiveFrom(buffer);
        buffer.resize(static_cast<std::size_t>(std::max(0L, result.datagramSize)));
        return buffer;
    }

    // The events from `first` on.
    std::vector<std::string> EventsFrom(std::size_t first) const {
        return {view_.events.begin() + static_cast<std::ptrdiff_t>(std::min(first, view_.events.size())),
                view_.events.end()};
    }

    ::test::FakeLocalHost localHost_{kLoopback};
    FakeServerView view_;
    shell::Socket directory_;
    shell::Ipv4Endpoint directoryEndpoint_;
    int draw_ = 0;
    std::unique_ptr<ServerCore> core_;
    std::uint16_t port_ = 0;
    std::vector<std::unique_ptr<TestClient>> clients_;
};

void ExpectList(TestClient& client, const std::string& list) {
    const std::optional<GameMessage> message = client.Receive();
    ASSERT_TRUE(message.has_value()) << "expected PlayerList '" << list << "'";
    EXPECT_EQ(message->type, PlayerList);
    EXPECT_EQ(message->playerList, list);
}

void ExpectGameStart(TestClient& client, const std::string& opponent, int token, int movesFirst) {
    const std::optional<GameMessage> message = client.Receive();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->type, GameStart);
    EXPECT_EQ(message->name, opponent);
    EXPECT_EQ(message->token, token);
    EXPECT_EQ(message->movesFirst, movesFirst);
}

void ExpectRecord(TestClient& client, std::int32_t type, std::int32_t cellOrResult) {
    const std::optional<GameMessage> message = client.Receive();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->type, type);
    EXPECT_EQ(type == GameOver ? message->result : message->cell, cellOrResult);
}

// --- Starting, timers, listening and registering ------------------------------------------------

TEST_F(ServerCoreTest, StartShowsTheLookedUpAddressThePort8000AndZeroCounters) {
    FakeServerView view;
    const ::test::FakeLocalHost host(shell::Ipv4Address{{10, 1, 2, 3}});
    ServerCore core(view, ServerEnvironment{directoryEndpoint_, [] { return 0; }, host.Source()});
    ASSERT_TRUE(core.Start());
    EXPECT_EQ(view.localAddress, "10.1.2.3");
    EXPECT_EQ(view.portText, "8000");
    EXPECT_TRUE(view.portEnabled);
    EXPECT_TRUE(view.buttonEnabled);
    EXPECT_THAT(view.clientCounts, ElementsAre(0));
    EXPECT_THAT(view.gameCounts, ElementsAre(0));
    EXPECT_TRUE(view.lookupFailures.empty());
    EXPECT_EQ(view.cancels, 0);
}

TEST_F(ServerCoreTest, StartWithoutALocalAddressShowsTheLookupBoxAndEndsTheWindow) {
    FakeServerView view;
    view.portEnabled = false;
    view.buttonEnabled = false;
    const ::test::FakeLocalHost unknown(std::nullopt);
    ServerCore core(view, ServerEnvironment{directoryEndpoint_, [] { return 0; }, unknown.Source()});
    EXPECT_FALSE(core.Start());
    EXPECT_THAT(view.lookupFailures, ElementsAre("Failed to get local address!|Server"));
    EXPECT_EQ(view.cancels, 1);
    EXPECT_EQ(view.localAddress, "");
    EXPECT_FALSE(view.portEnabled);
    EXPECT_FALSE(view.buttonEnabled);
}

TEST_F(ServerCoreTest, TimerOnePollsTimerTwoRegistersAndOthersDoNothing) {
    Enable();
    ASSERT_FALSE(ReceiveDatagram().empty());  // the registration that EnableServer sends
    view_.timers.clear();
    TestClient client(port_);
    ASSERT_TRUE(client.Connected());

    // Other timer identifiers neither accept the waiting client nor register.
    for (const int other : {0, 3, -1}) core_->OnTimer(other);
    EXPECT_EQ(core_->ConnectedCount(), 0);
    EXPECT_TRUE(view_.timers.empty());
    EXPECT_FALSE(WaitReadable(directory_, std::chrono::milliseconds(50)));

    EXPECT_TRUE(PollUntil([&] { core_->OnTimer(kPollTimerId); }, [&] { return core_->ConnectedCount() == 1; }));
    EXPECT_FALSE(WaitReadable(directory_, std::chrono::milliseconds(50)));

    core_->OnTimer(kRegistrationTimerId);
    const std::string text = "REGISTER:GameServer:8000";
    std::vector<std::uint8_t> expected(text.begin(), text.end());
    expected.resize(50, 0);
    EXPECT_EQ(ReceiveDatagram(), expected);
}

TEST_F(ServerCoreTest, EnableServerRegistersAtOnceAndStartsBothTimers) {
    Enable();
    EXPECT_TRUE(view_.errors.empty());
    EXPECT_FALSE(view_.portEnabled);
    EXPECT_FALSE(view_.buttonEnabled);
    EXPECT_THAT(view_.events, ElementsAre(std::string(kRegisteredText)));
    EXPECT_THAT(view_.timers, ElementsAre(kStartRegistration, kStartPoll));

    // Always 8000, whatever port the server listens on.
    const std::string text = "REGISTER:GameServer:8000";
    std::vector<std::uint8_t> expected(text.begin(), text.end());
    expected.resize(50, 0);
    EXPECT_NE(port_, 8000);
    EXPECT_EQ(ReceiveDatagram(), expected);

    // Later registrations send the same datagram and add no line.
    core_->RegisterWithDirectory();
    EXPECT_EQ(ReceiveDatagram(), expected);
    EXPECT_EQ(view_.events.size(), 1u);
}

TEST_F(ServerCoreTest, PollTimerIsStoppedForTheTickAndStartedAfterIt) {
    Enable();
    view_.timers.clear();
    Tick();
    EXPECT_THAT(view_.timers, ElementsAre(kStopPoll, kStartPoll));
}

TEST_F(ServerCoreTest, FailedRegistrationIsReportedEveryTimeAndRegisteredOnlyOnce) {
    ServerCore unopened(view_, Environment([] { return 0; }));
    unopened.RegisterWithDirectory();
    unopened.RegisterWithDirectory();
    EXPECT_THAT(view_.events, ElementsAre(std::string(kDirectorySendFailedText), std::string(kRegisteredText),
                                          std::string(kDirectorySendFailedText)));
}

TEST_F(ServerCoreTest, PortFieldTextWithTrailingLettersListensOnItsNumber) {
    shell::Socket probe;
    shell::Ipv4Endpoint free;
    ASSERT_EQ(::test::OpenBound(probe, shell::SocketKind::Stream, {kLoopback, 0}, free), shell::kNoSocketError);
    probe.Close();
    view_.portText = "  " + std::to_string(free.port) + "abc";
    Enable();
    EXPECT_EQ(port_, free.port);
}

TEST_F(ServerCoreTest, BindFailureShowsTheBoxAndLeavesTheButtonForAnotherTry) {
    shell::Socket holder;
    shell::Ipv4Endpoint held;
    ASSERT_EQ(::test::OpenListening(holder, {kLoopback, 0}, held), shell::kNoSocketError);

    view_.portText = std::to_string(held.port);
    EXPECT_FALSE(core_->EnableServer());
    EXPECT_THAT(view_.errors, ElementsAre(std::string(kBindFailedText)));
    EXPECT_TRUE(view_.portEnabled);
    EXPECT_TRUE(view_.buttonEnabled);
    EXPECT_FALSE(core_->IsListening());
    EXPECT_TRUE(view_.events.empty());
    EXPECT_TRUE(view_.timers.empty());

    view_.portText = "0";
    Enable();
    EXPECT_TRUE(core_->IsListening());
    EXPECT_EQ(view_.errors.size(), 1u);
}

// --- The road of a game -------------------------------------------------------------------------

TEST_F(ServerCoreTest, WholeGameFromRegistrationToWinAndClose) {
    Enable();
    TestClient& ann = Connect();
    TestClient& bob = Connect();
    TestClient& cy = Connect();
    EXPECT_THAT(view_.clientCounts, ElementsAre(1, 2, 3));

    Register(0, "ann");
    for (TestClient* client : {&ann, &bob, &cy}) ExpectList(*client, "ann");
    Register(1, "bob");
    for (TestClient* client : {&ann, &bob, &cy}) ExpectList(*client, "ann,bob");
    Register(2, "cy");
    for (TestClient* client : {&ann, &bob, &cy}) ExpectList(*client, "ann,bob,cy");

    // bob (connection 1) chooses ann (connection 0), naming her in another case. ann has the
    // lower slot and so token 0; a draw of 700 lets the chooser move first.
    draw_ = 700;
    Choose(1, "ANN");
    EXPECT_THAT(view_.gameCounts, ElementsAre(1));
    for (TestClient* client : {&ann, &bob, &cy}) ExpectList(*client, "cy");
    ExpectGameStart(bob, "ann", 1, 1);
    ExpectGameStart(ann, "bob", 0, 0);

    const int moves[][2] = {{1, 0}, {0, 4}, {1, 1}, {0, 8}};
    for (const auto& [slot, cell] : moves) {
        MoveFrom(slot, cell);
        ExpectRecord(slot == 1 ? ann : bob, OpponentMove, cell);
    }
    MoveFrom(1, 2);  // bob completes the top row
    ExpectRecord(ann, OpponentMove, 2);
    ExpectRecord(bob, GameOver, Won);
    ExpectRecord(ann, GameOver, Lost);

    // Player A (bob) is closed first; while he is, the game still holds ann, so she is not
    // listed. cy hears of each close.
    ExpectList(ann, "cy");
    ExpectList(cy, "cy");
    ExpectList(cy, "cy");
    EXPECT_TRUE(bob.SeesClosed());
    EXPECT_TRUE(ann.SeesClosed());

    EXPECT_THAT(view_.gameCounts, ElementsAre(1, 0));
    EXPECT_THAT(view_.clientCounts, ElementsAre(1, 2, 3, 2, 1));
    EXPECT_EQ(core_->GameCount(), 0);
    EXPECT_THAT(view_.events, ElementsAre(std::string(kRegisteredText), kConnected, kConnected, kConnected,
                                          "Alias 'ann' Registered", "Alias 'bob' Registered", "Alias 'cy' Registered",
                                          "Game 'bob-ann' created", "", kDisconnected, kDisconnected));
    Register(2, "cy2");
    ExpectList(cy, "cy2");  // nothing else came first
}

struct StartCase {
    const char* name;
    int chooser;
    int draw;
    int chooserToken;
    bool chooserFirst;
};

class GameStartTest : public ServerCoreTest, public ::testing::WithParamInterface<StartCase> {};

// Tokens follow the slots, not who chose whom; the draw modulo 1000 decides the first move.
TEST_P(GameStartTest, TokensBySlotAndFirstMoveByDraw) {
    const StartCase& row = GetParam();
    EnableWithAnnAndBob(2);
    for (int slot : {0, 1}) ASSERT_TRUE(Client(slot).Skip(2));

    draw_ = row.draw;
    const int opponent = 1 - row.chooser;
    Choose(row.chooser, row.chooser == 0 ? "bob" : "ann");
    ExpectList(Client(row.chooser), "");
    ExpectGameStart(Client(row.chooser), row.chooser == 0 ? "bob" : "ann", row.chooserToken, row.chooserFirst);
    ExpectList(Client(opponent), "");
    ExpectGameStart(Client(opponent), row.chooser == 0 ? "ann" : "bob", 1 - row.chooserToken, !row.chooserFirst);
}

INSTANTIATE_TEST_SUITE_P(Rows, GameStartTest,
                         ::testing::Values(StartCase{"LowerChoosesDraw499", 0, 499, 0, false},
                                           StartCase{"LowerChoosesDraw500", 0, 500, 0, true},
                                           StartCase{"HigherChoosesDraw32767", 1, 32767, 1, true},
                                           StartCase{"HigherChoosesDraw1499", 1, 1499, 1, false},
                                           StartCase{"LowerChoosesDraw0", 0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndingCase {
    const char* name;
    std::vector<int> cells;  // alternating, the chooser first
    GameResult lastMover;
};

class GameEndingTest : public ServerCoreTest, public ::testing::WithParamInterface<EndingCase> {};

// Each of the eight lines wins for the player who completes it; a full board without one is a
// draw.
TEST_P(GameEndingTest, LastMoveDecidesAndBothPlayersAreClosed) {
    const EndingCase& row = GetParam();
    EnableWithAnnAndBob(2);
    draw_ = 999;  // the chooser, ann, moves first
    Choose(0, "bob");
    for (int slot : {0, 1}) ASSERT_TRUE(Client(slot).Skip(4));

    int mover = 0;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        mover = static_cast<int>(i % 2);
        MoveFrom(mover, row.cells[i]);
        ExpectRecord(Client(1 - mover), OpponentMove, row.cells[i]);
        if (i + 1 < row.cells.size()) {
            ASSERT_EQ(core_->GameCount(), 1) << "ended early at move " << i;
        }
    }
    ExpectRecord(Client(mover), GameOver, row.lastMover);
    ExpectRecord(Client(1 - mover), GameOver, row.lastMover == Won ? Lost : Draw);
    EXPECT_EQ(core_->GameCount(), 0);
    EXPECT_EQ(core_->ConnectedCount(), 0);
    EXPECT_TRUE(Client(0).SeesClosed());
    EXPECT_TRUE(Client(1).SeesClosed());
    EXPECT_THAT(EventsFrom(view_.events.size() - 2), ElementsAre(kDisconnected, kDisconnected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GameEndingTest,
    ::testing::Values(EndingCase{"TopRow", {0, 3, 1, 4, 2}, Won}, EndingCase{"MiddleRow", {3, 0, 4, 1, 5}, Won},
                      EndingCase{"BottomRow", {6, 0, 7, 1, 8}, Won}, EndingCase{"LeftColumn", {0, 1, 3, 2, 6}, Won},
                      EndingCase{"RightColumn", {2, 0, 5, 1, 8}, Won}, EndingCase{"MainDiagonal", {0, 1, 4, 2, 8}, Won},
                      EndingCase{"OtherDiagonal", {2, 0, 4, 1, 6}, Won},
                      EndingCase{"SecondPlayerColumn", {0, 1, 3, 4, 8, 7}, Won},
                      EndingCase{"NinthMoveCompletesLine", {1, 0, 3, 2, 8, 5, 4, 6, 7}, Won},
                      EndingCase{"FullBoardDraw", {0, 1, 2, 4, 3, 5, 7, 6, 8}, Draw}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerCoreTest, MovesOutsideAGameOrTheBoardAreNotedOnly) {
    EnableWithAnnAndBob(3);
    MoveFrom(2, 4);
    EXPECT_THAT(EventsFrom(view_.events.size() - 2),
                ElementsAre("Opponent not found for 2", "Game for connection 2 not found"));

    Choose(1, "ann");
    ASSERT_TRUE(Client(0).Skip(4));
    ASSERT_TRUE(Client(1).Skip(4));
    ASSERT_TRUE(Client(2).Skip(3));
    MoveFrom(1, 9);  // relayed first, then refused
    ExpectRecord(Client(0), OpponentMove, 9);
    EXPECT_EQ(view_.events.back(), "Could not set cell 9, in game 0");
    EXPECT_EQ(core_->GameCount(), 1);
    Register(2, "cy");  // the next record each client gets is this list
    for (int slot : {0, 1, 2}) ExpectList(Client(slot), "cy");
}

struct FailedChoiceCase {
    const char* name;
    int chooser;
    const char* wanted;
};

class FailedChoiceTest : public ServerCoreTest, public ::testing::WithParamInterface<FailedChoiceCase> {};

// ann (0) and bob (1) play; cy (2) and dee (3) are free.
TEST_P(FailedChoiceTest, NothingIsSentAndOnlyTheEventListTells) {
    const FailedChoiceCase& row = GetParam();
    EnableWithAnnAndBob(4);
    Register(2, "cy");
    Register(3, "dee");
    Choose(0, "bob");
    for (int slot = 0; slot < 4; ++slot) ASSERT_TRUE(Client(slot).Skip(slot < 2 ? 6 : 5));

    Choose(row.chooser, row.wanted);
    EXPECT_EQ(view_.events.back(), "ChooseOpponent '" + std::string(row.wanted) + "' FAILED");
    EXPECT_EQ(core_->GameCount(), 1);
    // Whatever the failed request had sent would come before this list.
    Register(3, "eve");
    for (int slot = 0; slot < 4; ++slot) ExpectList(Client(slot), "cy,eve");
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedChoiceTest,
                         ::testing::Values(FailedChoiceCase{"ChooserPlays", 0, "cy"},
                                           FailedChoiceCase{"OpponentPlays", 2, "BOB"},
                                           FailedChoiceCase{"UnknownName", 2, "zed"},
                                           FailedChoiceCase{"ChooserNamesItself", 2, "CY"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerCoreTest, FirstMatchingAliasWinsIgnoringCase) {
    Enable();
    for (int i = 0; i < 4; ++i) Connect();
    Register(3, "Bob");
    Register(1, "bob");
    for (int slot = 0; slot < 4; ++slot) ExpectList(Client(slot), "Bob");
    for (int slot = 0; slot < 4; ++slot) ExpectList(Client(slot), "bob,Bob");
    Register(0, "zed");
    Choose(0, "BOB");
    EXPECT_EQ(core_->OpponentOf(0), 1);
    EXPECT_EQ(view_.events[view_.events.size() - 2], "Game 'zed-bob' created");
}

// A name that fills all 16 bytes of its field has no NUL: it is read to the end of the field,
// shown whole, and stored as its first 15 characters, which it then no longer matches.
TEST_F(ServerCoreTest, NameFillingItsWholeFieldIsShownWholeAndStoredCut) {
    Enable();
    Connect();
    Connect();
    const std::string full = "abcdefghijklmnop";
    GameRecord record = EncodeGameMessage(MakeTypeOnly(RegisterAlias));
    std::copy(full.begin(), full.end(), record.begin() + kNameOffset);
    Client(0).SendBytes(record);
    TickFor(0);
    EXPECT_EQ(view_.events.back(), "Alias '" + full + "' Registered");
    for (int slot : {0, 1}) ExpectList(Client(slot), full.substr(0, 15));

    record[0] = ChooseOpponent;
    Client(1).SendBytes(record);
    TickFor(1);
    EXPECT_EQ(view_.events.back(), "ChooseOpponent '" + full + "' FAILED");
    EXPECT_EQ(core_->GameCount(), 0);
}

// An alias equals an empty name when it is empty itself: a client that never registered.
TEST_F(ServerCoreTest, EmptyNamePairsWithTheFirstClientThatNeverRegistered) {
    Enable();
    for (int i = 0; i < 3; ++i) Connect();
    Register(1, "ann");
    Register(2, "bob");
    Choose(2, "");
    EXPECT_EQ(core_->OpponentOf(2), 0);
    EXPECT_THAT(EventsFrom(view_.events.size() - 2), ElementsAre("Game 'bob-' created", ""));
}

// The server does not check whether a cell is marked: a move into it takes it over, and the
// line it completes counts for the new owner.
TEST_F(ServerCoreTest, MoveIntoAMarkedCellTakesItOver) {
    EnableWithAnnAndBob(2);
    draw_ = 999;  // ann chooses and moves first
    Choose(0, "bob");
    for (int slot : {0, 1}) ASSERT_TRUE(Client(slot).Skip(4));
    const int moves[][2] = {{0, 0}, {1, 0}, {0, 4}, {1, 1}, {0, 5}, {1, 2}};
    for (const auto& [slot, cell] : moves) {
        MoveFrom(slot, cell);
        ExpectRecord(Client(1 - slot), OpponentMove, cell);
    }
    ExpectRecord(Client(1), GameOver, Won);
    ExpectRecord(Client(0), GameOver, Lost);
    EXPECT_EQ(core_->GameCount(), 0);
}

// Shutting down mid-game closes the players like any other client: no GameOver, and the game
// table and its counter stay as they were.
TEST_F(ServerCoreTest, ShutdownMidGameSendsNoGameOverAndLeavesTheGameTable) {
    EnableWithAnnAndBob(3);
    Register(2, "cy");
    Choose(0, "bob");
    for (int slot = 0; slot < 3; ++slot) ASSERT_TRUE(Client(slot).Skip(slot < 2 ? 5 : 4));
    const std::size_t before = view_.events.size();

    core_->CloseAllConnections();
    EXPECT_THAT(EventsFrom(before), ElementsAre(kDisconnected, kDisconnected, kDisconnected));
    EXPECT_TRUE(Client(0).SeesClosed());
    ExpectList(Client(1), "cy");
    EXPECT_TRUE(Client(1).SeesClosed());
    ExpectList(Client(2), "cy");
    ExpectList(Client(2), "cy");
    EXPECT_TRUE(Client(2).SeesClosed());
    EXPECT_THAT(view_.gameCounts, ElementsAre(1));
    EXPECT_EQ(core_->GameCount(), 1);
}

// --- Connections --------------------------------------------------------------------------------

TEST_F(ServerCoreTest, EleventhClientWaitsInTheBacklogUntilASlotIsFreed) {
    Enable();
    for (int i = 0; i < kMaxConnections; ++i) Connect();
    clients_.push_back(std::make_unique<TestClient>(port_));
    ASSERT_TRUE(clients_.back()->Connected());

    const std::size_t before = view_.events.size();
    Tick();
    Tick();
    EXPECT_THAT(EventsFrom(before), ElementsAre(std::string(kAcceptRefusedText), std::string(kAcceptRefusedText)));
    EXPECT_EQ(core_->ConnectedCount(), kMaxConnections);

    SendFrom(3, MakeTypeOnly(Disconnect));  // refused once more, then slot 3 is freed
    Tick();                                 // the waiting client takes slot 3
    EXPECT_THAT(EventsFrom(before + 2),
                ElementsAre(std::string(kAcceptRefusedText), "Client  Disconnected", kDisconnected, kConnected));
    EXPECT_TRUE(core_->Connection(3).inUse);
    EXPECT_EQ(core_->ConnectedCount(), kMaxConnections);

    clients_.back()->Send(MakeNameMessage(RegisterAlias, "late"));
    TickFor(3);
    EXPECT_EQ(view_.events.back(), "Alias 'late' Registered");
}

TEST_F(ServerCoreTest, TenLongAliasesFillThePlayerListTo159Characters) {
    Enable();
    std::string list;
    for (int slot = 0; slot < kMaxConnections; ++slot) {
        Connect();
        const std::string alias = std::string(14, 'a') + char('0' + slot);
        Register(slot, alias + "tail");  // cut to its first 15 characters
        list += (slot > 0 ? "," : "") + alias;
    }
    ASSERT_EQ(list.size(), 159u);
    ASSERT_TRUE(Client(0).Skip(kMaxConnections - 1));
    ExpectList(Client(0), list);
}

TEST_F(ServerCoreTest, TwoClientsConnectingTogetherAreAcceptedOnePerTick) {
    Enable();
    TestClient first(port_);
    TestClient second(port_);
    ASSERT_TRUE(first.Connected() && second.Connected());
    Tick();
    EXPECT_EQ(core_->ConnectedCount(), 1);
    Tick();
    EXPECT_EQ(core_->ConnectedCount(), 2);
}

struct AcceptFailureCase {
    const char* name;
    int errnoValue;  // 0: the process really has no free descriptor (EMFILE from the kernel)
    bool box;
};

void PrintTo(const AcceptFailureCase& row, std::ostream* out) { *out << row.name; }

class AcceptFailureTest : public ServerCoreTest, public ::testing::WithParamInterface<AcceptFailureCase> {};

// A failed accept stops only that tick: the listening socket stays open, the client that could
// not be taken is accepted on the next tick, and later clients connect as before.
TEST_P(AcceptFailureTest, ServerGoesOnAcceptingAfterIt) {
    const AcceptFailureCase& row = GetParam();
    Enable();
    Connect();
    clients_.push_back(std::make_unique<TestClient>(port_));
    ASSERT_TRUE(clients_.back()->Connected());
    const std::size_t before = view_.events.size();
    view_.timers.clear();
    {
        std::optional<::test::NoFreeDescriptors> none;
        if (row.errnoValue == 0) {
            none.emplace();
            ASSERT_TRUE(none->Active());
        } else {
            ::test::FailNext(::test::SocketCall::Accept, row.errnoValue);
        }
        Tick();
    }
    if (row.box) {
        EXPECT_THAT(view_.errors, ElementsAre("Accept failed"));
    } else {
        EXPECT_THAT(view_.errors, IsEmpty());
    }
    EXPECT_THAT(EventsFrom(before), IsEmpty());
    EXPECT_EQ(core_->ConnectedCount(), 1);
    EXPECT_TRUE(core_->IsListening());
    EXPECT_THAT(view_.timers, ElementsAre(kStopPoll, kStartPoll));

    Tick();
    EXPECT_THAT(EventsFrom(before), ElementsAre(kConnected));
    Connect();
    EXPECT_EQ(core_->ConnectedCount(), 3);
    Register(2, "late");
    EXPECT_EQ(view_.events.back(), "Alias 'late' Registered");
}

// A connection that died in the backlog is nobody waiting, not an error; running out of
// descriptors, buffers or memory shows "Accept failed" and passes.
INSTANTIATE_TEST_SUITE_P(Rows, AcceptFailureTest,
                         ::testing::Values(AcceptFailureCase{"DiedInBacklogAborted", ECONNABORTED, false},
                                           AcceptFailureCase{"DiedInBacklogProtocol", EPROTO, false},
                                           AcceptFailureCase{"NoFreeDescriptor", 0, true},
                                           AcceptFailureCase{"SystemFileTableFull", ENFILE, true},
                                           AcceptFailureCase{"NoBufferSpace", ENOBUFS, true},
                                           AcceptFailureCase{"NoMemory", ENOMEM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TransferFailureCase {
    const char* name;
    ::test::SocketCall call;
    int errnoValue;
};

void PrintTo(const TransferFailureCase& row, std::ostream* out) { *out << row.name; }

class TransferFailureTest : public ServerCoreTest, public ::testing::WithParamInterface<TransferFailureCase> {};

// A receive or send on ann's connection (slot 0) fails with an error that is not a lost
// connection: ann stays connected, and the server goes on reading her records.
TEST_P(TransferFailureTest, ClientStaysConnected) {
    const TransferFailureCase& row = GetParam();
    Enable();
    TestClient& ann = Connect();
    TestClient& bob = Connect();
    ::test::FailNext(row.call, row.errnoValue, core_->Connection(0).socket.NativeHandle());
    const std::size_t before = view_.events.size();
    if (row.call == ::test::SocketCall::Receive) {
        ann.Send(MakeNameMessage(RegisterAlias, "ann"));
        TickFor(0);  // the receive fails; the record waits
        EXPECT_THAT(EventsFrom(before), IsEmpty());
        TickFor(0);
    } else {
        Register(1, "bob");  // the list to ann fails, the one to bob goes
        ExpectList(bob, "bob");
        Register(0, "ann");
    }
    EXPECT_TRUE(core_->Connection(0).inUse);
    EXPECT_EQ(view_.events.back(), "Alias 'ann' Registered");
    EXPECT_THAT(view_.clientCounts, ElementsAre(1, 2));
}

INSTANTIATE_TEST_SUITE_P(Rows, TransferFailureTest,
                         ::testing::Values(TransferFailureCase{"ReceiveNoMemory", ::test::SocketCall::Receive, ENOMEM},
                                           TransferFailureCase{"ReceiveInvalid", ::test::SocketCall::Receive, EINVAL},
                                           TransferFailureCase{"SendNoBufferSpace", ::test::SocketCall::Send, ENOBUFS},
                                           TransferFailureCase{"SendNoMemory", ::test::SocketCall::Send, ENOMEM}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LeavingCase {
    const char* name;
    enum { Close, Reset, DisconnectRecord } how;
};

class LeavingMidGameTest : public ServerCoreTest, public ::testing::WithParamInterface<LeavingCase> {};

// ann (0) and bob (1) play, cy (2) watches; ann leaves. bob gets no GameOver.
TEST_P(LeavingMidGameTest, OpponentIsClosedWithoutGameOver) {
    EnableWithAnnAndBob(3);
    Register(2, "cy");
    Choose(0, "bob");
    MoveFrom(0, 4);
    for (int slot = 0; slot < 3; ++slot) ASSERT_TRUE(Client(slot).Skip(slot == 0 ? 5 : slot == 1 ? 6 : 4));
    const std::size_t before = view_.events.size();

    if (GetParam().how == LeavingCase::DisconnectRecord) {
        Client(0).Send(MakeTypeOnly(Disconnect));
    } else {
        Client(0).Vanish(GetParam().how == LeavingCase::Reset);
    }
    TickFor(0);

    std::vector<std::string> expected = {kDisconnected, kDisconnected};
    if (GetParam().how == LeavingCase::DisconnectRecord) expected.insert(expected.begin(), "Client ann Disconnected");
    EXPECT_THAT(EventsFrom(before), ElementsAreArray(expected));
    ExpectList(Client(1), "cy");
    EXPECT_TRUE(Client(1).SeesClosed());
    ExpectList(Client(2), "cy");
    ExpectList(Client(2), "cy");
    EXPECT_EQ(core_->GameCount(), 0);
    EXPECT_EQ(core_->ConnectedCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, LeavingMidGameTest,
                         ::testing::Values(LeavingCase{"Close", LeavingCase::Close},
                                           LeavingCase{"Reset", LeavingCase::Reset},
                                           LeavingCase{"DisconnectRecord", LeavingCase::DisconnectRecord}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerCoreTest, RecordsInPiecesAndBackToBackAreTakenOnePerTick) {
    Enable();
    TestClient& client = Connect();
    const GameRecord first = EncodeGameMessage(MakeNameMessage(RegisterAlias, "ann"));
    const GameRecord second = EncodeGameMessage(MakeNameMessage(RegisterAlias, "bob"));
    const std::size_t before = view_.events.size();

    client.SendBytes(std::span(first).first(100));
    TickFor(0);
    EXPECT_EQ(view_.events.size(), before);
    std::vector<std::uint8_t> rest(first.begin() + 100, first.end());
    rest.insert(rest.end(), second.begin(), second.end());
    client.SendBytes(rest);
    TickFor(0);
    EXPECT_THAT(EventsFrom(before), ElementsAre("Alias 'ann' Registered"));
    TickFor(0);
    EXPECT_THAT(EventsFrom(before), ElementsAre("Alias 'ann' Registered", "Alias 'bob' Registered"));
    ExpectList(client, "ann");
    ExpectList(client, "bob");
}

// A client that leaves in the middle of a record takes the piece with it: the next client in
// its slot starts from a whole record of its own.
TEST_F(ServerCoreTest, PieceOfARecordLeftByAClientIsNotTheNextClientsStart) {
    Enable();
    TestClient& leaving = Connect();
    const GameRecord piece = EncodeGameMessage(MakeNameMessage(RegisterAlias, "old"));
    leaving.SendBytes(std::span(piece).first(100));
    TickFor(0);
    leaving.Vanish(false);
    TickFor(0);
    ASSERT_FALSE(core_->Connection(0).inUse);
    const std::size_t before = view_.events.size();

    TestClient& next = Connect();
    ASSERT_TRUE(core_->Connection(0).inUse);
    next.Send(MakeNameMessage(RegisterAlias, "ann"));
    TickFor(0);
    EXPECT_THAT(EventsFrom(before), ElementsAre(kConnected, "Alias 'ann' Registered"));
    ExpectList(next, "ann");
}

class IgnoredTypeTest : public ServerCoreTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(IgnoredTypeTest, RecordIsDroppedWithoutReply) {
    Enable();
    TestClient& client = Connect();
    GameMessage message = MakeNameMessage(RegisterAlias, "ann");
    message.type = GetParam();
    const std::size_t before = view_.events.size();
    client.Send(message);
    TickFor(0);
    EXPECT_EQ(view_.events.size(), before);
    Register(0, "bob");  // the stream is still in step, and no reply came before this list
    EXPECT_THAT(EventsFrom(before), ElementsAre("Alias 'bob' Registered"));
    ExpectList(client, "bob");
}

INSTANTIATE_TEST_SUITE_P(Types, IgnoredTypeTest,
                         ::testing::Values(8, 255, -1, PlayerList, OpponentMove, GameStart, GameOver));

TEST_F(ServerCoreTest, ShutdownClosesEveryClientInSlotOrder) {
    EnableWithAnnAndBob(3);
    Register(2, "cy");
    for (int slot = 0; slot < 3; ++slot) ASSERT_TRUE(Client(slot).Skip(3));
    const std::size_t before = view_.events.size();

    core_->CloseAllConnections();
    EXPECT_THAT(EventsFrom(before), ElementsAre(kDisconnected, kDisconnected, kDisconnected));
    EXPECT_TRUE(Client(0).SeesClosed());
    ExpectList(Client(1), "bob,cy");
    EXPECT_TRUE(Client(1).SeesClosed());
    ExpectList(Client(2), "bob,cy");
    ExpectList(Client(2), "cy");
    EXPECT_TRUE(Client(2).SeesClosed());
    EXPECT_FALSE(core_->IsListening());
    EXPECT_FALSE(TestClient(port_).Connected());
}

// --- Output the kernel does not take at once ----------------------------------------------------

// A small receive buffer on the quiet client makes the server's sends to it back up quickly.
constexpr int kSmallReceiveBuffer = 2048;

TEST_F(ServerCoreTest, ClientThatNeverReadsIsDroppedOnceItsPendingOutputPassesTheBound) {
    Enable();
    Connect(kSmallReceiveBuffer);  // slot 0 never reads
    TestClient& talker = Connect();
    std::size_t mostPending = 0;
    for (int i = 0; i < 20000 && core_->Connection(0).inUse; ++i) {
        Register(1, std::string("t").append(std::to_string(i)));
        talker.Receive();
        mostPending = std::max(mostPending, core_->Connection(0).pending.Size());
    }
    EXPECT_FALSE(core_->Connection(0).inUse);
    EXPECT_GT(mostPending, kMaxPendingOutputBytes - kGameMessageSize);
    EXPECT_LE(mostPending, kMaxPendingOutputBytes);
    EXPECT_TRUE(core_->Connection(1).inUse);
    EXPECT_EQ(view_.events.back(), kDisconnected);
}

TEST_F(ServerCoreTest, PendingOutputIsDeliveredInOrderOnceTheClientReads) {
    Enable();
    TestClient& slow = Connect(kSmallReceiveBuffer);
    TestClient& talker = Connect();
    int sent = 0;
    // Until records wait in the server, and then some more behind them.
    int extra = 0;
    while (extra < 50 && sent < 20000) {
        Register(1, std::string("a").append(std::to_string(++sent)));
        talker.Receive();
        if (core_->Connection(0).pending.Size() > 0) ++extra;
    }
    ASSERT_EQ(extra, 50);
    ASSERT_TRUE(core_->Connection(0).inUse);

    std::vector<std::string> lists;
    ASSERT_TRUE(PollUntil(
        [&] {
            for (const GameMessage& message : slow.Drain()) lists.push_back(message.playerList);
            Tick();
        },
        [&] { return lists.size() == static_cast<std::size_t>(sent); }));
    for (int i = 0; i < sent; ++i) ASSERT_EQ(lists[static_cast<std::size_t>(i)], "a" + std::to_string(i + 1));
    EXPECT_TRUE(core_->Connection(0).pending.IsEmpty());
}

// A game ends while records still wait in the server for a client that reads slowly. With
// `readsFirst` the client has just read all that reached it, so its socket has room again when the
// game ends; otherwise the socket is full. Either way the stream ends between two records, and
// what fits is not thrown away.
class SlowReaderAtTheEndTest : public ServerCoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SlowReaderAtTheEndTest, PendingRecordsGoOutWholeBeforeTheClose) {
    const bool readsFirst = GetParam();
    Enable();
    TestClient& ann = Connect();                      // slot 0, the winner
    TestClient& slow = Connect(kSmallReceiveBuffer);  // slot 1
    TestClient& filler = Connect();                   // slot 2, makes lists for everyone
    Register(0, "ann");
    Register(1, "bob");
    Choose(0, "bob");
    MoveFrom(0, 0);
    MoveFrom(0, 1);
    int lists = 0;
    int extra = 0;
    while (extra < 4 && lists < 20000) {
        Register(2, std::string("f").append(std::to_string(++lists)));
        filler.Drain();
        ann.Drain();
        if (core_->Connection(1).pending.Size() > 0) ++extra;
    }
    ASSERT_EQ(extra, 4);

    std::vector<GameMessage> read;
    if (readsFirst) {
        // No server tick meanwhile: the records behind are still in the server.
        while (std::optional<GameMessage> message = slow.Receive(200)) read.push_back(*message);
        ASSERT_FALSE(core_->Connection(1).pending.IsEmpty());
    }
    MoveFrom(0, 2);  // the top row: ann wins, both players are closed in this tick
    ASSERT_FALSE(core_->Connection(1).inUse);

    const TestClient::StreamEnd end = slow.ReadToEnd();
    EXPECT_TRUE(end.closed);
    EXPECT_EQ(end.trailingBytes, 0u) << "the stream ended inside a record";
    read.insert(read.end(), end.records.begin(), end.records.end());
    // The filler's lists arrive in order, each once, up to wherever the stream ends; the last
    // one comes again when ann's close is announced.
    int next = 1;
    for (const GameMessage& message : read) {
        if (message.type == PlayerList && message.playerList.starts_with("f") &&
            message.playerList != "f" + std::to_string(next - 1)) {
            ASSERT_EQ(message.playerList, "f" + std::to_string(next)) << "a record went missing";
            ++next;
        }
    }
    if (readsFirst) {
        EXPECT_EQ(next, lists + 1);
        // Then the opponent's move, the result, and the list sent when ann was closed.
        ASSERT_GE(read.size(), 3u);
        const GameMessage& relayed = read[read.size() - 3];
        const GameMessage& over = read[read.size() - 2];
        EXPECT_EQ(relayed.type, OpponentMove);
        EXPECT_EQ(relayed.cell, 2);
        EXPECT_EQ(over.type, GameOver);
        EXPECT_EQ(over.result, Lost);
        EXPECT_EQ(read.back().type, PlayerList);
    }
}

INSTANTIATE_TEST_SUITE_P(Reading, SlowReaderAtTheEndTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ReadJustBefore" : "SocketFull"; });

// --- What clients send, as the event list shows it ----------------------------------------------

TEST_F(ServerCoreTest, ControlCharactersOfAnAliasAreShownAsQuestionMarksButRelayedAsSent) {
    Enable();
    TestClient& evil = Connect();
    TestClient& other = Connect();
    const std::string alias = "x\r\nClient 1.2\x7f\t";
    Register(0, alias);
    EXPECT_EQ(view_.events.back(), "Alias 'x??Client 1.2?\?' Registered");
    ExpectList(other, alias);
    ExpectList(evil, alias);
    Choose(1, "a\nb");
    EXPECT_EQ(view_.events.back(), "ChooseOpponent 'a?b' FAILED");
    SendFrom(0, MakeTypeOnly(Disconnect));
    EXPECT_EQ(view_.events[view_.events.size() - 2], "Client x??Client 1.2?? Disconnected");
}

}  // namespace
}  // namespace game::server
