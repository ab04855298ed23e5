// ServerCore on real loopback sockets, driven by up to twelve fake clients that connect, send
// records or raw bytes in any order, half-close, close or reset, between the server's poll ticks.
// Oracle: the harness's own model of the server from the game's rules (accepts, one record per
// tick, aliases, lists, pairing, tokens, boards, wins, draws, closes): each client gets its bytes.
//
// The model assumes what loopback gives at once: bytes written are there for the server's next
// receive, a close or reset is seen on the next receive or send. A client that the harness
// closes or resets is one the server has accepted, so what it owes a waiting client is only nothing.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/LoopbackPeer.h"
#include "game/protocol/GameMessage.h"
#include "game/server/ServerCore.h"
#include "tests/support/FakeLocalHost.h"

namespace {

using game::server::ServerCore;

constexpr std::size_t kMaxPeers = 12;  // two more than the server takes
constexpr int kMaxSteps = 256;
constexpr int kSettleTicks = 12;
// How long a check waits for bytes or a close the model says the server has sent: never, unless the kernel lags.
constexpr int kMaxWaitMs = 2000;
constexpr int kSendBuffer = 1 << 20;  // the kernel caps it at twice wmem_max
constexpr int kSlots = 10;
constexpr int kGames = 5;
constexpr std::size_t kRecordSize = 196;
constexpr std::size_t kAliasLength = 15;
constexpr int kEmpty = -1;

// The record layout, written down here again so that the model does not use the encoder under test.
constexpr std::size_t kTypeAt = 0, kNameAt = 4, kNameBytes = 16, kListAt = 20, kCellAt = 180, kResultAt = 184,
                      kTokenAt = 188, kFirstAt = 192;
enum Type : std::int32_t {
    kRegister = 0,
    kList = 1,
    kChoose = 2,
    kMove = 3,
    kRelay = 4,
    kStart = 5,
    kOver = 6,
    kLeave = 7
};
enum Result : std::int32_t { kDraw = 0, kWon = 1, kLost = 2 };

using Record = std::array<std::uint8_t, kRecordSize>;

void PutInt(Record& record, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        record[at + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}
std::int32_t GetInt(std::span<const std::uint8_t> record, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(record[at + static_cast<std::size_t>(i)]) << (8 * i);
    return static_cast<std::int32_t>(value);
}
Record TypedRecord(std::int32_t type) {
    Record record{};
    PutInt(record, kTypeAt, type);
    return record;
}
// Text fields end at the first NUL or at the end of the field.
std::string GetText(std::span<const std::uint8_t> record, std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && record[at + i] != 0; ++i) text += static_cast<char>(record[at + i]);
    return text;
}
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

class CheckingView final : public game::server::ServerView {
public:
    void Attach(const ServerCore* core) { core_ = core; }
    void AppendEvent(std::string_view) override {}
    void ShowClientCount(int count) override { FUZZ_CHECK(core_ == nullptr || count == core_->ConnectedCount()); }
    void ShowGameCount(int count) override {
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

// How a client's connection stands, as the model sees it.
enum class Link {
    Waiting,     // connected, in the listening socket's backlog
    Open,        // accepted
    HalfClosed,  // accepted, the client shut its sending side down and still reads
    Reset,       // the client reset it: the server's next send or receive fails
    Gone,        // the server closed it
};

struct ModelClient {
    Link link = Link::Waiting;
    int slot = -1;
    std::deque<std::uint8_t> inFlight;  // written, not yet read by the server
    std::size_t assembled = 0;          // bytes of the record the server has read part of
    Record partial{};
    std::vector<std::uint8_t> expected;  // every byte the server must have sent to it
    // The server closed it with bytes from the client still unread: the close is a reset, which
    // drops what the kernel had not sent yet, so only a beginning of `expected` may arrive.
    bool resetByServer = false;
};

struct ModelGame {
    bool inUse = false;
    int a = -1, b = -1;
    std::array<std::int32_t, 9> cells{};
};

// The server as the game's rules say it works, on the harness's own tables.
class Model {
public:
    std::vector<ModelClient> clients;

    void Connect() { clients.emplace_back(); }
    void Write(std::size_t client, std::span<const std::uint8_t> bytes) {
        ModelClient& c = clients[client];
        if (c.link == Link::Waiting || c.link == Link::Open)
            c.inFlight.insert(c.inFlight.end(), bytes.begin(), bytes.end());
    }
    void ShutdownWrite(std::size_t client) {
        if (clients[client].link == Link::Open) clients[client].link = Link::HalfClosed;
    }
    void Reset(std::size_t client) {
        Link& link = clients[client].link;
        if (link == Link::Open || link == Link::HalfClosed) link = Link::Reset;
    }

    void Tick() {
        Accept();
        for (int slot = 0; slot < kSlots; ++slot) {
            if (inUse_[slot]) Receive(slot);
        }
    }
    void CloseAll() {
        for (int slot = 0; slot < kSlots; ++slot) CloseConnection(slot);
    }

    bool InUse(int slot) const { return inUse_[slot]; }
    const std::string& Alias(int slot) const { return alias_[slot]; }
    const ModelGame& Game(int g) const { return games_[g]; }
    int GameCount() const {
        return static_cast<int>(
            std::count_if(games_.begin(), games_.end(), [](const ModelGame& g) { return g.inUse; }));
    }

private:
    ModelClient& Owner(int slot) { return clients[static_cast<std::size_t>(owner_[slot])]; }

    void Accept() {
        int free = -1;
        for (int slot = kSlots - 1; slot >= 0; --slot) {
            if (!inUse_[slot]) free = slot;
        }
        if (free < 0) return;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].link != Link::Waiting) continue;
            clients[i].link = Link::Open;
            clients[i].slot = free;
            inUse_[free] = true;
            owner_[free] = static_cast<int>(i);
            alias_[free].clear();
            return;
        }
    }

    void Receive(int slot) {
        ModelClient& c = Owner(slot);
        if (c.inFlight.empty()) {
            // Nothing to read: an end of stream or a reset removes the client, else nothing.
            if (c.link != Link::Open) DropClient(slot);
            return;
        }
        const std::size_t take = std::min(c.inFlight.size(), kRecordSize - c.assembled);
        for (std::size_t i = 0; i < take; ++i) {
            c.partial[c.assembled++] = c.inFlight.front();
            c.inFlight.pop_front();
        }
        if (c.assembled < kRecordSize) return;
        c.assembled = 0;
        const Record record = c.partial;
        switch (GetInt(record, kTypeAt)) {
            case kRegister:
                alias_[slot] = GetText(record, kNameAt, kNameBytes).substr(0, kAliasLength);
                BroadcastList();
                break;
            case kChoose: Choose(slot, GetText(record, kNameAt, kNameBytes)); break;
            case kMove: Move(slot, GetInt(record, kCellAt)); break;
            case kLeave: DropClient(slot); break;
            default: break;
        }
    }

    void Send(int slot, const Record& record) {
        if (!inUse_[slot]) return;
        ModelClient& c = Owner(slot);
        switch (c.link) {
            case Link::Open:
            case Link::HalfClosed: c.expected.insert(c.expected.end(), record.begin(), record.end()); return;
            case Link::Reset: DropClient(slot); return;
            case Link::Waiting:
            case Link::Gone: FUZZ_CHECK(false);  // a slot in use holds an accepted, open connection
        }
    }

    std::optional<int> GameOf(int slot) const {
        for (int g = 0; g < kGames; ++g) {
            if (games_[g].inUse && (games_[g].a == slot || games_[g].b == slot)) return g;
        }
        return std::nullopt;
    }
    std::optional<int> OpponentOf(int slot) const {
        const std::optional<int> g = GameOf(slot);
        if (!g) return std::nullopt;
        return games_[*g].a == slot ? games_[*g].b : games_[*g].a;
    }
    int TokenOf(int g, int slot) const {
        const ModelGame& game = games_[g];
        return (slot == game.a && game.a < game.b) || (slot == game.b && game.b < game.a) ? 0 : 1;
    }

    void BroadcastList() {
        std::string list;
        for (int slot = 0; slot < kSlots; ++slot) {
            // An alias with a comma would read as several players: it is left out.
            if (!inUse_[slot] || GameOf(slot) || alias_[slot].empty() || alias_[slot].find(',') != std::string::npos) {
                continue;
            }
            if (!list.empty()) list += ',';
            list += alias_[slot];
        }
        Record record = TypedRecord(kList);
        std::memcpy(record.data() + kListAt, list.data(), list.size());
        for (int slot = 0; slot < kSlots; ++slot) Send(slot, record);
    }

    void Choose(int chooser, const std::string& wanted) {
        if (GameOf(chooser)) return;
        std::optional<int> opponent;
        for (int slot = 0; slot < kSlots && !opponent; ++slot) {
            if (inUse_[slot] && SameIgnoringCase(alias_[slot], wanted)) opponent = slot;
        }
        // Naming oneself pairs nobody.
        if (!opponent || *opponent == chooser || GameOf(*opponent)) return;
        int g = 0;
        while (g < kGames && games_[g].inUse) ++g;
        if (g == kGames) return;
        games_[g] = {true, chooser, *opponent, {}};
        games_[g].cells.fill(kEmpty);
        // The harness's draw: the n-th game draws n * 617 modulo 32768.
        const int number = draws_++ * 617 % 32768;
        const bool chooserFirst = number % 1000 >= 500;
        const std::string chooserAlias = alias_[chooser], opponentAlias = alias_[*opponent];
        const int chooserToken = TokenOf(g, chooser), opponentToken = TokenOf(g, *opponent);
        BroadcastList();
        Send(chooser, Start(opponentAlias, chooserToken, chooserFirst));
        Send(*opponent, Start(chooserAlias, opponentToken, !chooserFirst));
    }
    static Record Start(const std::string& name, int token, bool first) {
        Record record = TypedRecord(kStart);
        std::memcpy(record.data() + kNameAt, name.data(), std::min(name.size(), kAliasLength));
        PutInt(record, kTokenAt, token);
        record[kFirstAt] = first ? 1 : 0;
        return record;
    }
    static Record Over(Result result) {
        Record record = TypedRecord(kOver);
        PutInt(record, kResultAt, result);
        return record;
    }

    void Move(int slot, std::int32_t cell) {
        if (const std::optional<int> opponent = OpponentOf(slot)) {
            Record relay = TypedRecord(kRelay);
            PutInt(relay, kCellAt, cell);
            Send(*opponent, relay);
        }
        const std::optional<int> g = GameOf(slot);
        if (!g) return;
        const int token = TokenOf(*g, slot);
        // A marked cell takes the mover's token; whose turn it is is not looked at.
        if (cell >= 0 && cell < 9) games_[*g].cells[static_cast<std::size_t>(cell)] = token;
        if (HasLine(games_[*g].cells, token)) {
            Send(slot, Over(kWon));
            if (const std::optional<int> opponent = OpponentOf(slot)) Send(*opponent, Over(kLost));
            if (games_[*g].inUse) EndGame(*g);
            return;
        }
        if (std::find(games_[*g].cells.begin(), games_[*g].cells.end(), kEmpty) != games_[*g].cells.end()) return;
        Send(slot, Over(kDraw));
        if (const std::optional<int> opponent = OpponentOf(slot)) Send(*opponent, Over(kDraw));
        if (games_[*g].inUse) EndGame(*g);
    }
    static bool HasLine(const std::array<std::int32_t, 9>& cells, int token) {
        static constexpr int kLines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6},
                                             {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};
        for (const auto& line : kLines) {
            if (cells[line[0]] == token && cells[line[1]] == token && cells[line[2]] == token) return true;
        }
        return false;
    }

    void DropClient(int slot) {
        if (const std::optional<int> g = GameOf(slot)) {
            EndGame(*g);
        } else {
            CloseConnection(slot);
        }
    }
    void EndGame(int g) {
        const ModelGame game = games_[g];
        CloseConnection(game.a);
        CloseConnection(game.b);
        games_[g].inUse = false;
    }
    void CloseConnection(int slot) {
        if (!inUse_[slot]) return;
        ModelClient& c = Owner(slot);
        c.link = Link::Gone;
        c.resetByServer = !c.inFlight.empty();
        c.inFlight.clear();
        inUse_[slot] = false;
        alias_[slot].clear();
        BroadcastList();
    }

    std::array<bool, kSlots> inUse_{};
    std::array<int, kSlots> owner_{};
    std::array<std::string, kSlots> alias_{};
    std::array<ModelGame, kGames> games_{};
    int draws_ = 0;
};

// The records a fuzz input can ask a client to send, by index; the rest come from raw bytes.
constexpr std::array<std::int32_t, 9> kTypes = {kRegister, kChoose, kMove, kLeave, kList, 8, 255, -1, kStart};
const std::array<std::string_view, 8> kNames = {"ann", "Bob", "bob", "%s%n%x%s%n", "cy\r\nrow", "ABCDEFGHIJKLMNOP",
                                                "",    "a,b"};

Record BuildRecord(FuzzInput& input) {
    Record record{};
    const std::uint8_t typeChoice = input.Byte();
    std::int32_t type = kTypes[typeChoice % kTypes.size()];
    if (typeChoice >= 0xF0) type = static_cast<std::int32_t>(input.Byte()) - 128;
    PutInt(record, kTypeAt, type);
    const std::uint8_t nameChoice = input.Byte();
    if (nameChoice >= 0xF0) {
        const auto raw = input.Take(kNameBytes);
        std::memcpy(record.data() + kNameAt, raw.data(), raw.size());
    } else {
        // Names are copied without their NUL: a 16-character name fills the field entirely.
        const std::string_view name = kNames[nameChoice % kNames.size()];
        std::memcpy(record.data() + kNameAt, name.data(), std::min(name.size(), kNameBytes));
    }
    const std::uint8_t cellChoice = input.Byte();
    const std::int32_t cell = cellChoice < 0xC0 ? cellChoice % 9 : static_cast<std::int8_t>(cellChoice);
    PutInt(record, kCellAt, cell);
    return record;
}

struct Peer {
    fuzz::LoopbackPeer socket;
    std::vector<std::uint8_t> received;
};

class Run {
public:
    Run() : core_(view_, Settings()) {}

    bool Start() {
        if (!core_.Start()) return false;
        view_.Attach(&core_);
        if (!core_.EnableServer()) return false;
        // Enabling runs one poll body at once.
        model_.Tick();
        const auto endpoint = core_.ListeningEndpoint();
        if (!endpoint) return false;
        listen_ = *endpoint;
        return true;
    }

    void Step(FuzzInput& input) {
        switch (input.Below(8)) {
            case 0: Connect(); break;
            case 1:
                if (const auto peer = Pick(input)) Write(*peer, BuildRecord(input));
                break;
            case 2:
                if (const auto peer = Pick(input)) Write(*peer, input.Take(1u + input.Byte() + input.Byte()));
                break;
            case 3:
                // A close: the end of the stream, then a reset. (A plain close would make the
                // server's first send after it bring a reset back in the middle of a tick, when
                // the harness cannot wait for it.)
                if (const auto peer = PickAccepted(input)) {
                    Settle(*peer);
                    peers_[*peer]->socket.ShutdownWrite();
                    peers_[*peer]->socket.Reset();
                    model_.Reset(*peer);
                }
                break;
            case 4:
                if (const auto peer = PickAccepted(input)) {
                    // An abortive close drops what the kernel has not sent yet: first let it arrive.
                    Settle(*peer);
                    peers_[*peer]->socket.Reset();
                    model_.Reset(*peer);
                }
                break;
            case 5: Poll(1); break;
            case 6: Poll(1 + static_cast<int>(input.Below(8))); break;
            case 7:
                if (const auto peer = PickAccepted(input)) {
                    Settle(*peer);
                    peers_[*peer]->socket.ShutdownWrite();
                    model_.ShutdownWrite(*peer);
                }
                break;
        }
        Check();
    }

    void Finish() {
        Poll(kSettleTicks);
        Check();
        for (std::size_t i = 0; i < peers_.size(); ++i) {
            if (model_.clients[i].link == Link::Waiting) continue;
            Settle(i);
            peers_[i]->socket.Reset();
            model_.Reset(i);
        }
        Poll(2);
        core_.CloseAllConnections();
        model_.CloseAll();
        CheckTables();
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
        peers_.push_back(std::move(peer));
        model_.Connect();
    }

    void Write(std::size_t peer, std::span<const std::uint8_t> bytes) {
        const Link link = model_.clients[peer].link;
        // Bytes to a connection the server has closed reach nobody; one it reset may refuse them.
        if (link == Link::Gone) return;
        peers_[peer]->socket.Write(bytes);
        model_.Write(peer, bytes);
    }

    std::optional<std::size_t> Pick(FuzzInput& input) {
        if (peers_.empty()) return std::nullopt;
        return input.Below(static_cast<std::uint32_t>(peers_.size()));
    }
    // A client still in the backlog is not closed: whether the server then accepts it is the kernel's choice.
    std::optional<std::size_t> PickAccepted(FuzzInput& input) {
        const std::optional<std::size_t> peer = Pick(input);
        if (!peer || model_.clients[*peer].link == Link::Waiting) return std::nullopt;
        return peer;
    }

    // Waits until the kernel has handed the server what the model says it has: the bytes each
    // client wrote, its end of stream or its reset. Loopback usually does so before the write
    // returns, but not always (under load the kernel defers the delivery), and a tick that
    // came first would read less than the model.
    void Settle() {
        for (std::size_t i = 0; i < peers_.size(); ++i) Settle(i);
    }
    void Settle(std::size_t i) {
        const ModelClient& c = model_.clients[i];
        if (c.link == Link::Waiting) {
            // Not accepted yet: everything written has been acknowledged, so it waits in the backlog.
            if (c.inFlight.empty() || !peers_[i]->socket.IsOpen()) return;
            WaitUntil([&] { return fuzz::UnacknowledgedBytes(peers_[i]->socket.Handle()) == 0; });
            return;
        }
        if (c.slot < 0 || c.link == Link::Gone || !core_.Connection(c.slot).inUse) return;
        const int fd = core_.Connection(c.slot).socket.NativeHandle();
        switch (c.link) {
            case Link::Open: WaitUntil([&] { return fuzz::UnreadBytes(fd) >= c.inFlight.size(); }); break;
            case Link::HalfClosed:
                WaitUntil([&] { return fuzz::UnreadBytes(fd) >= c.inFlight.size() && fuzz::HasEvent(fd, POLLRDHUP); });
                break;
            case Link::Reset: WaitUntil([&] { return fuzz::HasEvent(fd, POLLERR | POLLHUP); }); break;
            case Link::Waiting:
            case Link::Gone: break;
        }
    }
    template <typename Done>
    static void WaitUntil(Done done) {
        constexpr int kSliceMs = 1;
        for (int waited = 0; !done() && waited < kMaxWaitMs; waited += kSliceMs) ::poll(nullptr, 0, kSliceMs);
    }

    void Poll(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            Settle();
            core_.PollConnections();
            model_.Tick();
            // The server's side of each new connection sends at once too (see fuzz::NoDelay), and
            // with room enough that the kernel always takes a record: output the server keeps
            // waiting for a slow reader depends on how soon loopback acknowledges.
            for (int slot = 0; slot < kSlots; ++slot) {
                if (!core_.Connection(slot).inUse) continue;
                const int fd = core_.Connection(slot).socket.NativeHandle();
                fuzz::NoDelay(fd);
                ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
            }
        }
    }

    void Check() {
        for (std::size_t i = 0; i < peers_.size(); ++i) {
            Peer& peer = *peers_[i];
            const ModelClient& model = model_.clients[i];
            if (!peer.socket.IsOpen()) continue;
            // Waits while the model says more is due: a short wait when everything is there.
            const bool closeDue = model.link == Link::Gone;
            peer.socket.ReadUntil(
                peer.received,
                [&] {
                    return peer.received.size() >= model.expected.size() && (!closeDue || peer.socket.PeerClosed());
                },
                kMaxWaitMs);
            // Every byte as the model sent it: the relayed cells, each list, each start and result.
            if (peer.received != model.expected && std::getenv("FUZZ_DEBUG")) {
                std::fprintf(stderr, "peer %zu link %d slot %d got %zu want %zu\n", i, int(model.link), model.slot,
                             peer.received.size(), model.expected.size());
                for (std::size_t r = 0; r * 196 < std::max(peer.received.size(), model.expected.size()); ++r) {
                    auto show = [&](const std::vector<std::uint8_t>& v, const char* what) {
                        if (v.size() < (r + 1) * 196) {
                            std::fprintf(stderr, "  %s -\n", what);
                            return;
                        }
                        std::span<const std::uint8_t> rec(v.data() + r * 196, 196);
                        std::fprintf(stderr, "  %s type %d name '%s' list '%s' cell %d result %d token %d first %d\n",
                                     what, GetInt(rec, 0), GetText(rec, 4, 16).c_str(), GetText(rec, 20, 160).c_str(),
                                     GetInt(rec, 180), GetInt(rec, 184), GetInt(rec, 188), rec[192]);
                    };
                    show(peer.received, "got ");
                    show(model.expected, "want");
                }
            }
            const bool whole = peer.received == model.expected;
            const bool beginning = model.resetByServer && peer.received.size() <= model.expected.size() &&
                                   std::equal(peer.received.begin(), peer.received.end(), model.expected.begin());
            if (!whole && !beginning) Describe(i, peer.received, model.expected);
            FUZZ_CHECK(whole || beginning);
            // Closed by the server exactly when the model closed it.
            FUZZ_CHECK(peer.socket.PeerClosed() == (model.link == Link::Gone));
        }
        CheckTables();
    }

    // What a client got against what the model sent it, record by record, for the finding's log.
    static void Describe(std::size_t client, const std::vector<std::uint8_t>& got,
                         const std::vector<std::uint8_t>& want) {
        std::fprintf(stderr, "client %zu: got %zu bytes, the model sent %zu\n", client, got.size(), want.size());
        const auto show = [](const char* who, const std::vector<std::uint8_t>& bytes, std::size_t at) {
            if (bytes.size() < at + kRecordSize) return;
            const std::span<const std::uint8_t> r(bytes.data() + at, kRecordSize);
            std::fprintf(stderr, "  %s type %d name '%s' list '%s' cell %d result %d token %d first %d\n", who,
                         GetInt(r, kTypeAt), GetText(r, kNameAt, kNameBytes).c_str(),
                         GetText(r, kListAt, kRecordSize - kListAt - 16).c_str(), GetInt(r, kCellAt),
                         GetInt(r, kResultAt), GetInt(r, kTokenAt), r[kFirstAt]);
        };
        for (std::size_t at = 0; at < std::max(got.size(), want.size()); at += kRecordSize) {
            show("got ", got, at);
            show("want", want, at);
        }
    }

    void CheckTables() {
        for (int slot = 0; slot < kSlots; ++slot) {
            const game::server::ConnectionSlot& connection = core_.Connection(slot);
            FUZZ_CHECK(connection.inUse == model_.InUse(slot));
            FUZZ_CHECK(connection.alias == model_.Alias(slot));
        }
        for (int g = 0; g < kGames; ++g) {
            const game::server::GameSlot& entry = core_.Game(g);
            const ModelGame& expected = model_.Game(g);
            FUZZ_CHECK(entry.inUse == expected.inUse);
            if (!expected.inUse) continue;
            FUZZ_CHECK(entry.playerA == expected.a && entry.playerB == expected.b);
            for (std::size_t cell = 0; cell < expected.cells.size(); ++cell)
                FUZZ_CHECK(entry.cells[cell] == expected.cells[cell]);
        }
        FUZZ_CHECK(core_.GameCount() == model_.GameCount());
        FUZZ_CHECK(view_.ShownGames() == model_.GameCount());
    }

    ::test::FakeLocalHost localHost_{fuzz::kLoopback};
    CheckingView view_;
    ServerCore core_;
    Model model_;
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
