// ServerCore on real loopback sockets, driven by up to twelve fake clients that connect, send
// records or raw bytes in any order, half-close, close or reset, between the server's poll ticks.
// After every step the tables and everything the clients received must still make sense:
//  - a slot is in use, or free with an empty alias; each slot in use belongs to one live client;
//  - every game in use has two distinct players, both in use;
//  - the counters the window shows equal the table (games: every change is by one, so no game
//    is created or ended twice);
//  - each client receives only whole server records, at most one GameStart and one GameOver,
//    moves only inside its game, and after GameOver nothing but the end of the stream.

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/LoopbackPeer.h"
#include "game/protocol/GameMessage.h"
#include "game/protocol/PlayerListText.h"
#include "game/server/ServerCore.h"
#include "tests/support/FakeLocalHost.h"

namespace {

using game::GameMessage;
using game::server::ServerCore;

constexpr std::size_t kMaxPeers = 12;  // two more than the server takes
constexpr int kMaxSteps = 256;
constexpr int kSettleTicks = 12;

class CheckingView final : public game::server::ServerView {
public:
    void Attach(const ServerCore* core) { core_ = core; }
    void AppendEvent(std::string_view) override {}
    void ShowClientCount(int count) override { FUZZ_CHECK(core_ == nullptr || count == core_->ConnectedCount()); }
    void ShowGameCount(int count) override {
        // Start shows the empty table before the view is attached.
        if (core_ == nullptr) {
            FUZZ_CHECK(count == 0);
            return;
        }
        // A game is created or ended one at a time: each change moves the counter by one.
        FUZZ_CHECK(count == shownGames_ + 1 || count == shownGames_ - 1);
        FUZZ_CHECK(count == core_->GameCount());
        shownGames_ = count;
    }
    void ShowError(std::string_view) override {}
    void ShowLocalAddress(std::string_view) override {}
    std::string GetPortText() const override { return "0"; }
    void SetPortText(std::string_view) override {}
    void EnablePortField(bool) override {}
    void EnableServerButton(bool) override {}
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    void ShowLookupFailure(std::string_view, std::string_view) override { FUZZ_CHECK(false); }
    void RequestCancel() override { FUZZ_CHECK(false); }

    int ShownGames() const { return shownGames_; }

private:
    const ServerCore* core_ = nullptr;
    int shownGames_ = 0;
};

// What one fake client has seen, checked record by record.
struct PeerStream {
    std::vector<std::uint8_t> bytes;
    std::size_t checked = 0;
    bool gameStarted = false;
    bool gameOver = false;

    void CheckNewRecords() {
        while (bytes.size() - checked >= game::kGameMessageSize) {
            const std::span<const std::uint8_t, game::kGameMessageSize> record(bytes.data() + checked,
                                                                               game::kGameMessageSize);
            checked += game::kGameMessageSize;
            const GameMessage message = game::DecodeGameMessage(record);
            switch (message.type) {
                case game::PlayerList:
                    // Aliases may hold commas themselves, so the pieces are only bounded.
                    FUZZ_CHECK(message.playerList.size() < game::kPlayerListFieldSize);
                    for (const std::string& piece : game::SplitPlayerList(message.playerList)) {
                        FUZZ_CHECK(piece.size() <= game::kMaxAliasLength);
                    }
                    break;
                case game::GameStart:
                    FUZZ_CHECK(!gameStarted);
                    FUZZ_CHECK(message.token == 0 || message.token == 1);
                    FUZZ_CHECK(message.movesFirst <= 1);
                    FUZZ_CHECK(message.name.size() <= game::kMaxAliasLength);
                    gameStarted = true;
                    break;
                case game::OpponentMove: FUZZ_CHECK(gameStarted && !gameOver); break;
                case game::GameOver:
                    FUZZ_CHECK(gameStarted && !gameOver);
                    FUZZ_CHECK(message.result == game::Draw || message.result == game::Won ||
                               message.result == game::Lost);
                    gameOver = true;
                    break;
                default: FUZZ_CHECK(false);  // the server sends nothing else
            }
            // After GameOver the server closes at once: the only record that may still come is
            // the PlayerList sent while the opponent is closed.
        }
    }
};

struct Peer {
    fuzz::LoopbackPeer socket;
    std::uint16_t localPort = 0;
    PeerStream stream;
};

// The records a fuzz input can ask a client to send, by index; the rest come from raw bytes.
constexpr std::array<std::int32_t, 9> kTypes = {
    game::RegisterAlias, game::ChooseOpponent, game::Move, game::Disconnect, game::PlayerList, 8, 255, -1,
    game::GameStart};
const std::array<std::string_view, 8> kNames = {"ann", "Bob", "bob", "%s%n%x%s%n", "cy\r\nrow", "ABCDEFGHIJKLMNOP",
                                                "",    "a,b"};

game::GameRecord BuildRecord(FuzzInput& input) {
    game::GameRecord record{};
    const std::uint8_t typeChoice = input.Byte();
    std::int32_t type = kTypes[typeChoice % kTypes.size()];
    if (typeChoice >= 0xF0) type = static_cast<std::int32_t>(input.Byte()) - 128;
    std::memcpy(record.data() + game::kTypeOffset, &type, sizeof type);
    const std::uint8_t nameChoice = input.Byte();
    if (nameChoice >= 0xF0) {
        const auto raw = input.Take(game::kNameFieldSize);
        std::memcpy(record.data() + game::kNameOffset, raw.data(), raw.size());
    } else {
        // Names are copied without their NUL: a 16-character name fills the field entirely.
        const std::string_view name = kNames[nameChoice % kNames.size()];
        std::memcpy(record.data() + game::kNameOffset, name.data(), std::min(name.size(), game::kNameFieldSize));
    }
    const std::uint8_t cellChoice = input.Byte();
    const std::int32_t cell = cellChoice < 0xC0 ? cellChoice % game::kBoardCells : static_cast<std::int8_t>(cellChoice);
    std::memcpy(record.data() + game::kCellOffset, &cell, sizeof cell);
    return record;
}

class Run {
public:
    Run() : core_(view_, Settings()) {}

    bool Start() {
        if (!core_.Start()) return false;
        view_.Attach(&core_);
        if (!core_.EnableServer()) return false;
        const auto endpoint = core_.ListeningEndpoint();
        if (!endpoint) return false;
        listen_ = *endpoint;
        return true;
    }

    void Step(FuzzInput& input) {
        switch (input.Below(8)) {
            case 0: Connect(); break;
            case 1:
                if (Peer* peer = Pick(input)) peer->socket.Write(BuildRecord(input));
                break;
            case 2:
                if (Peer* peer = Pick(input)) peer->socket.Write(input.Take(1u + input.Byte() + input.Byte()));
                break;
            case 3:
                if (Peer* peer = Pick(input)) peer->socket.Close();
                break;
            case 4:
                if (Peer* peer = Pick(input)) peer->socket.Reset();
                break;
            case 5: Poll(1); break;
            case 6: Poll(1 + static_cast<int>(input.Below(8))); break;
            case 7:
                if (Peer* peer = Pick(input)) peer->socket.ShutdownWrite();
                break;
        }
        Check();
    }

    void Finish() {
        Poll(kSettleTicks);
        for (auto& peer : peers_) peer->socket.Reset();
        Poll(2);
        core_.CloseAllConnections();
        Check();
        FUZZ_CHECK(core_.ConnectedCount() == 0);
    }

private:
    game::server::ServerEnvironment Settings() {
        game::server::ServerEnvironment settings;
        settings.localAddress = localHost_.Source();
        // Registration datagrams go to a loopback port where nothing listens.
        settings.directory = {fuzz::kLoopback, 9};
        settings.draw = [this] { return static_cast<int>(draws_++ * 617 % 32768); };
        return settings;
    }

    void Connect() {
        if (peers_.size() >= kMaxPeers) return;
        auto peer = std::make_unique<Peer>();
        if (!peer->socket.Connect(listen_)) return;
        peer->localPort = peer->socket.LocalPort();
        peers_.push_back(std::move(peer));
    }

    Peer* Pick(FuzzInput& input) {
        if (peers_.empty()) return nullptr;
        return peers_[input.Below(static_cast<std::uint32_t>(peers_.size()))].get();
    }

    void Poll(int ticks) {
        for (int i = 0; i < ticks; ++i) core_.PollConnections();
    }

    void Check() {
        for (auto& peer : peers_) {
            peer->socket.ReadAvailable(peer->stream.bytes);
            peer->stream.CheckNewRecords();
            // The server closes both players as soon as it sends GameOver.
            if (peer->stream.gameOver && peer->socket.IsOpen()) FUZZ_CHECK(peer->socket.PeerClosed());
        }
        for (int slot = 0; slot < game::server::kMaxConnections; ++slot) {
            const game::server::ConnectionSlot& connection = core_.Connection(slot);
            FUZZ_CHECK(connection.inUse || connection.alias.empty());
            FUZZ_CHECK(connection.alias.size() <= game::kMaxAliasLength);
            if (!connection.inUse) continue;
            // Each slot in use holds the connection of exactly one client, by its port.
            int owners = 0;
            for (const auto& peer : peers_) owners += peer->localPort == connection.peer.port ? 1 : 0;
            FUZZ_CHECK(owners == 1);
        }
        int inUse = 0;
        for (int g = 0; g < game::server::kMaxGames; ++g) {
            const game::server::GameSlot& entry = core_.Game(g);
            if (!entry.inUse) continue;
            ++inUse;
            FUZZ_CHECK(entry.playerA != entry.playerB);
            FUZZ_CHECK(entry.playerA >= 0 && entry.playerA < game::server::kMaxConnections);
            FUZZ_CHECK(entry.playerB >= 0 && entry.playerB < game::server::kMaxConnections);
            FUZZ_CHECK(core_.Connection(entry.playerA).inUse && core_.Connection(entry.playerB).inUse);
            FUZZ_CHECK(core_.GameOf(entry.playerA) == g && core_.GameOf(entry.playerB) == g);
            for (const std::int32_t cell : entry.cells) FUZZ_CHECK(cell >= -1 && cell <= 1);
        }
        FUZZ_CHECK(inUse == core_.GameCount());
        FUZZ_CHECK(view_.ShownGames() == inUse);
    }

    ::test::FakeLocalHost localHost_{fuzz::kLoopback};
    CheckingView view_;
    ServerCore core_;
    shell::Ipv4Endpoint listen_{};
    std::vector<std::unique_ptr<Peer>> peers_;
    int draws_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    Run run;
    if (!run.Start()) return 0;
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) run.Step(input);
    run.Finish();
    return 0;
}
