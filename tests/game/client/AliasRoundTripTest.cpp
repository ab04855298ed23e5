// Aliases in any script between the real server logic and the real client logic over loopback:
// registered, listed, chosen and announced in GameStart with the very bytes the server holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/client/ClientCore.h"
#include "game/client/QuilletControls.h"
#include "game/server/ServerCore.h"
#include "game/server/ServerEventText.h"
#include "tests/game/client/ClientTestSupport.h"
#include "tests/game/server/ServerTestSupport.h"
#include "tests/support/FakeLocalHost.h"

namespace game {
namespace {

using client::test::FakeClientView;
using client::test::LoopbackDirectory;
using server::test::FakeServerView;
using server::test::TestClient;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ::test::kLoopback;
// Connects a real ServerCore with one or two real ClientCore objects over loopback sockets and
// follows an alias from registration to the start of a game. SetUp() starts the server, and Join()
// brings in a client by answering its directory lookup. After that, Pump() polls the server and
// the clients until a condition holds. Each row has its alias typed into a second client or sent
// by a raw peer, and `held` gives the bytes that must come out at every stage, or nothing when the
// alias must not be listed.
constexpr std::string_view kBob = "bob";

// One Quillet: its logic, its recorded window, and a Directory Service answer that points at
// the server.
struct Player {
    // The logic is handed this view when it is made. Members are destroyed in reverse order, so
    // the view has to stay declared first to outlive it.
    FakeClientView view;
    std::unique_ptr<client::ClientCore> logic;
};

struct AliasCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique and made of
    // ASCII letters and digits.
    const char* name;
    std::string alias;  // typed into Quillet's field, or sent by a raw peer
    bool rawPeer;
    // The bytes the server holds and lists; none when the alias must never be listed.
    std::optional<std::string> held;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of the raw bytes of
// the structure.
void PrintTo(const AliasCase& row, std::ostream* out) { *out << row.name; }

class AliasRoundTripTest : public ::testing::TestWithParam<AliasCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(directory_.Open(), shell::kNoSocketError);
        shell::Ipv4Endpoint registrations;
        // Takes the registrations the server sends to its directory; the test never reads them.
        // Port 0 lets the system choose, and the address actually bound is needed for the server's
        // environment below.
        ASSERT_EQ(::test::OpenBound(absorber_, shell::SocketKind::Datagram, {kLoopback, 0}, registrations),
                  shell::kNoSocketError);
        core_ = std::make_unique<server::ServerCore>(
            serverView_, server::ServerEnvironment{registrations, [] { return 0; }, localHost_.Source()});
        ASSERT_TRUE(core_->OpenDirectorySocket());
        ASSERT_TRUE(core_->Start());
        // Has to be set before EnableServer(), which takes the port from the view. Zero gives a
        // free port, which ServerEndpoint() then reports.
        serverView_.portText = "0";
        ASSERT_TRUE(core_->EnableServer());
    }

    // Needs a listening server, as SetUp() leaves it, because the result is dereferenced directly.
    shell::Ipv4Endpoint ServerEndpoint() const { return *core_->ListeningEndpoint(); }

    // Starts a Quillet, answers its lookup with the server and lets the server accept it.
    void Join(Player& player) {
        client::ClientEnvironment environment;
        environment.localAddress = localHost_.Source();
        environment.directory = directory_.Endpoint();
        // With 0 each client gets a free port of its own, so two can run side by side.
        environment.localPort = 0;
        player.logic = std::make_unique<client::ClientCore>(player.view, environment);
        ASSERT_TRUE(player.logic->OpenDirectorySocket());
        player.logic->Start();
        // The lookup has to arrive before the reply goes out, as the reply answers it.
        ASSERT_TRUE(directory_.Receive().has_value());
        ASSERT_TRUE(directory_.Send(BuildResolveReply(ServerEndpoint().address, ServerEndpoint().port),
                                    player.logic->LocalAddress()));
        ASSERT_TRUE(client::test::PollUntil([&] { player.logic->OnDirectoryTick(); },
                                            [&] { return player.logic->IsConnected(); }));
        // The client can count itself connected before the server has accepted it. The server has
        // not been polled since, so the count is still the old one and rises by one during the
        // pump.
        const int before = core_->ConnectedCount();
        ASSERT_TRUE(Pump([&] { return core_->ConnectedCount() == before + 1; }));
    }

    // Goes through the field and the button's handler, so the client's own cutting and checking of
    // the alias apply.
    void Register(Player& player, std::string_view alias) {
        player.view.SetText(client::kIdAlias, alias);
        player.logic->OnRegisterAlias();
    }

    // Runs the server's poll and every client's receive poll until `done` holds.
    bool Pump(const std::function<bool()>& done) {
        return client::test::PollUntil(
            [&] {
                core_->PollConnections();
                for (Player* player : {&chooser_, &other_}) {
                    // other_ has no logic until it joins, and in a raw peer's row it never gets
                    // one.
                    if (player->logic) player->logic->OnReceivePoll();
                }
            },
            done);
    }

    // Compares bytes, and only in slots that are in use. Nothing comes back while the alias has
    // not arrived yet, which makes this usable as a condition for Pump().
    std::optional<int> SlotHolding(std::string_view alias) const {
        for (int slot = 0; slot < server::kMaxConnections; ++slot) {
            if (core_->Connection(slot).inUse && core_->Connection(slot).alias == alias) return slot;
        }
        return std::nullopt;
    }

    ::test::FakeLocalHost localHost_{kLoopback};
    shell::Socket absorber_;
    FakeServerView serverView_;
    std::unique_ptr<server::ServerCore> core_;
    LoopbackDirectory directory_;
    Player chooser_;  // "bob", who chooses
    Player other_;    // the alias under test, when typed
};

TEST_P(AliasRoundTripTest, RegisteredListedChosenAndAnnouncedWithItsBytes) {
    const AliasCase& row = GetParam();
    Join(chooser_);
    Register(chooser_, kBob);
    ASSERT_TRUE(Pump([&] { return SlotHolding(kBob).has_value(); }));

    std::unique_ptr<TestClient> raw;
    if (row.rawPeer) {
        raw = std::make_unique<TestClient>(ServerEndpoint().port);
        ASSERT_TRUE(raw->Connected());
        ASSERT_TRUE(Pump([&] { return core_->ConnectedCount() == 2; }));
        // Skips the client's checks, so the server gets bytes that the field would have cut or
        // refused.
        raw->Send(MakeNameMessage(RegisterAlias, row.alias));
    } else {
        Join(other_);
        Register(other_, row.alias);
    }

    if (!row.held) {
        if (row.rawPeer) {
            // Registered, but never listed: bob's list stays empty instead of showing pieces.
            ASSERT_TRUE(Pump([&] { return SlotHolding(row.alias).has_value(); }));
            EXPECT_THAT(serverView_.events, Contains(server::AliasNotListedLine(row.alias)));
            std::optional<GameMessage> list;
            ASSERT_TRUE(Pump([&] {
                list = raw->Receive(0);
                return list.has_value();
            }));
            // Lists are separated by commas, so "ann,cy" would read as two players, "ann" and
            // "cy". The list must name bob alone.
            EXPECT_EQ(list->playerList, kBob);
        } else {
            EXPECT_THAT(other_.view.messages,
                        ElementsAre(client::test::ShownMessage{std::string(client::kCommaAliasText),
                                                               std::string(client::kUserCaption)}));
            // The refusal leaves the text in the field and the button enabled, so the user can
            // correct the alias and try again.
            EXPECT_EQ(other_.view.GetText(client::kIdAlias), row.alias);
            EXPECT_TRUE(other_.view.IsEnabled(client::kIdRegisterAlias));
            EXPECT_FALSE(SlotHolding(row.alias).has_value());
        }
        // Whatever reached bob in the meantime has been read.
        const int polls = chooser_.view.timerStarts[client::kReceiveTimerId];
        // The receive timer's starts serve as a count of polls. From 7, for example, this waits
        // until 28, which gives a stray list time to show up before the list is checked for being
        // empty.
        ASSERT_TRUE(Pump([&] { return chooser_.view.timerStarts[client::kReceiveTimerId] > polls + 20; }));
        EXPECT_THAT(chooser_.view.list, IsEmpty());
        chooser_.logic->OnSelectPlayer();
        EXPECT_EQ(core_->GameCount(), 0);
        return;
    }

    const std::string& held = *row.held;
    // The server holds the alias before its list has reached bob, so both are awaited.
    ASSERT_TRUE(Pump([&] { return SlotHolding(held).has_value() && chooser_.view.list.size() == 1; }));
    EXPECT_THAT(serverView_.events, Contains(server::AliasRegisteredLine(held)));
    // Bob's list holds the exact bytes; the owner sees only bob, not its own alias.
    EXPECT_THAT(chooser_.view.list, ElementsAre(held));
    if (!row.rawPeer) {
        ASSERT_TRUE(Pump([&] { return other_.view.list.size() == 1; }));
        EXPECT_THAT(other_.view.list, ElementsAre(std::string(kBob)));
    }

    chooser_.logic->OnSelectPlayer();
    // The server finds the chosen player by the name bob's client sends back. With eight accented
    // letters typed, that has to be the 14 bytes held, not the 16 typed.
    ASSERT_TRUE(Pump([&] { return core_->GameCount() == 1; })) << "the server did not find the chosen player";
    ASSERT_TRUE(Pump([&] { return chooser_.view.GetText(client::kIdGameStatus) == client::kGameInProgressText; }));
    EXPECT_EQ(chooser_.view.GetText(client::kIdOpponent), held);
    EXPECT_THAT(serverView_.events, Contains(server::GameCreatedLine(kBob, held)));
    if (row.rawPeer) {
        std::optional<GameMessage> start;
        ASSERT_TRUE(Pump([&] {
            // Empties whatever is waiting, since player lists can come before GameStart, and keeps
            // only the message looked for.
            while (std::optional<GameMessage> got = raw->Receive(0)) {
                if (got->type == GameStart) start = got;
            }
            return start.has_value();
        }));
        EXPECT_EQ(start->name, kBob);
    } else {
        ASSERT_TRUE(Pump([&] { return other_.view.GetText(client::kIdGameStatus) == client::kGameInProgressText; }));
        EXPECT_EQ(other_.view.GetText(client::kIdOpponent), kBob);
    }
}

const std::string kE = "\xC3\xA9";  // é, two bytes

// A typed alias is cut to 15 bytes without splitting a character. Twenty ASCII letters keep 15.
// One letter and seven two-byte characters make exactly 15 and stay whole, while eight such
// characters make 16 and keep seven, 14 bytes. Six three-byte characters make 18 and keep five.
// The raw peer's rows hold bytes that are not valid UTF-8, a lone Latin-1 letter or half a
// character in the fifteenth byte, and the server must keep them as they came.
INSTANTIATE_TEST_SUITE_P(
    Aliases, AliasRoundTripTest,
    ::testing::Values(AliasCase{"Ascii", "alice", false, "alice"},
                      AliasCase{"AsciiCut", "abcdefghijklmnopqrst", false, "abcdefghijklmno"},
                      AliasCase{"Accented15Bytes", "a" + kE + kE + kE + kE + kE + kE + kE, false,
                                "a" + kE + kE + kE + kE + kE + kE + kE},
                      AliasCase{"Accented16Bytes", kE + kE + kE + kE + kE + kE + kE + kE, false,
                                kE + kE + kE + kE + kE + kE + kE},
                      AliasCase{"Accented18Bytes", kE + kE + kE + kE + kE + kE + kE + kE + kE, false,
                                kE + kE + kE + kE + kE + kE + kE},
                      AliasCase{"Cjk", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D",
                                false, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D"},
                      AliasCase{"Latin1FromARawPeer", "Jos\xE9 Mu\xF1oz", true, "Jos\xE9 Mu\xF1oz"},
                      AliasCase{"CutCharacterFromARawPeer", "abcdefghijklmn\xC3", true, "abcdefghijklmn\xC3"},
                      AliasCase{"CommaTyped", "ann,cy", false, std::nullopt},
                      AliasCase{"CommaFromARawPeer", "ann,cy", true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game
