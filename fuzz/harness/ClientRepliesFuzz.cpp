// The client logic (ClientCore) against a hostile Directory Service and a hostile game server, on
// loopback: arbitrary datagrams on its directory port, answers that point at a live fake server,
// at a port where nothing listens or at any address, then arbitrary records, raw bytes, closes
// and resets from the fake server, mixed with timer ticks and the user's buttons. Checked:
//  - the window is ended at most once, and nothing is shown after that;
//  - every box has one of the client's texts and captions;
//  - an answer that cannot be connected to shows the connect failure once and leaves the client
//    unconnected with no timer running;
//  - while looking up only the directory timer runs; while connected only the receive timer;
//  - the board shows only "", "0" or "X";
//  - the fake server receives only whole client records of the four client types.
// Oracle: the harness's own model of the game window (list, symbols, moves, result) fed with the
// records the fake server sent; after each record the list, tokens, board and box must be its.
// The input may choose any address to connect to, so this harness runs only with loopback alone.

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/LoopbackPeer.h"
#include "game/client/ClientCore.h"
#include "game/client/QuilletControls.h"
#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameMessage.h"

namespace {

using namespace game::client;

constexpr int kMaxSteps = 128;
// How long a poll waits for bytes the fake server sent to reach the client: never, unless the kernel lags.
constexpr int kMaxWaitMs = 2000;

class LoopbackResolver final : public shell::HostResolver {
public:
    std::optional<std::string> ComputerName() const override { return "quillet-fuzz"; }
    shell::HostLookup Resolve(const std::string&) const override {
        shell::HostEntry entry;
        entry.officialName = "quillet-fuzz";
        entry.addresses = {fuzz::kLoopback};
        return {entry, 0};
    }
};

class NoInterfaces final : public shell::InterfaceList {
public:
    std::vector<shell::Ipv4Address> UpNonLoopbackAddresses() const override { return {}; }
};

class CheckingView final : public ClientView {
public:
    void SetText(int id, std::string_view text) override {
        FUZZ_CHECK(!ended);
        texts[id] = std::string(text);
    }
    std::string GetText(int id) const override {
        const auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    void Enable(int, bool) override {}
    void ClearList() override { list.clear(); }
    void AddListEntry(std::string_view text) override { list.emplace_back(text); }
    void SelectFirstEntry() override { FUZZ_CHECK(!list.empty()); }
    std::optional<std::string> SelectedEntry() const override {
        if (list.empty()) return std::nullopt;
        return list.front();
    }
    void ShowMessage(std::string_view text, std::string_view caption) override {
        FUZZ_CHECK(!ended);
        static const std::set<std::string_view> kTexts = {kSocketCreateFailedText,
                                                          kBlockingFailedText,
                                                          kConnectFailedText,
                                                          kNonBlockingFailedText,
                                                          kBlankAliasText,
                                                          kCommaAliasText,
                                                          kNoPlayerSelectedText,
                                                          kDrawText,
                                                          kWonText,
                                                          kLostText};
        FUZZ_CHECK(kTexts.contains(text));
        FUZZ_CHECK(caption == kConnectCaption || caption == kUserCaption || caption == kGameOverCaption);
        if (text == kConnectFailedText) ++connectFailures;
        boxes.emplace_back(text, caption);
    }
    void StartTimer(int id, int) override {
        FUZZ_CHECK(!ended);
        running.insert(id);
    }
    void StopTimer(int id) override { running.erase(id); }
    void EndWindow() override {
        FUZZ_CHECK(!ended);
        ended = true;
        running.clear();  // the window is gone, and with it its timers
    }
    // The own address always resolves.
    void ShowLookupFailure(std::string_view, std::string_view) override { FUZZ_CHECK(false); }
    void RequestCancel() override { FUZZ_CHECK(false); }

    std::map<int, std::string> texts;
    std::vector<std::string> list;
    std::set<int> running;
    bool ended = false;
    int connectFailures = 0;
    std::vector<std::pair<std::string, std::string>> boxes;
};

// The game window as the client's rules say it reacts to each server record, kept apart from
// ClientCore: the records are read back here from the bytes the fake server sent.
class WindowModel {
public:
    static constexpr std::size_t kRecordSize = 196;

    void Sent(std::span<const std::uint8_t> bytes) { inFlight_.insert(inFlight_.end(), bytes.begin(), bytes.end()); }
    std::size_t InFlight() const { return inFlight_.size(); }
    std::size_t Missing() const { return kRecordSize - assembled_; }
    void TakeBoard(const CheckingView& view) {
        for (int cell = 0; cell < 9; ++cell) board_[static_cast<std::size_t>(cell)] = view.GetText(CellId(cell));
    }

    // The client read `count` bytes in one poll: checks the window after the record they complete.
    void Consumed(std::size_t count, const CheckingView& view, std::size_t boxesBefore) {
        FUZZ_CHECK(count <= Missing() && count <= inFlight_.size());
        for (std::size_t i = 0; i < count; ++i) {
            record_[assembled_++] = inFlight_.front();
            inFlight_.pop_front();
        }
        if (assembled_ < kRecordSize) {
            FUZZ_CHECK(view.boxes.size() == boxesBefore);
            return;
        }
        assembled_ = 0;
        std::vector<std::pair<std::string, std::string>> boxes(view.boxes.begin() + static_cast<long>(boxesBefore),
                                                               view.boxes.end());
        switch (Int(0)) {
            case 1: {  // PlayerList: each piece but empty ones and the own alias, in order
                const std::string alias = Text(view.GetText(kIdAlias), 15);
                if (std::any_of(alias.begin(), alias.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
                    break;  // a non-ASCII alias is cut by characters: not modelled
                }
                std::vector<std::string> expected;
                const std::string list = Field(20, 160);
                std::size_t start = 0;
                for (;;) {
                    const std::size_t comma = list.find(',', start);
                    const std::string piece =
                        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                    if (!piece.empty() && !SameIgnoringCase(piece, alias)) expected.push_back(piece);
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
                FUZZ_CHECK(view.list == expected);
                break;
            }
            case 4: {  // OpponentMove: the opponent's symbol on the cell, if it is one
                const std::int32_t cell = Int(180);
                if (cell >= 0 && cell < 9) board_[static_cast<std::size_t>(cell)] = opponent_;
                break;
            }
            case 5:  // GameStart: the symbols by token, the opponent's name
                own_ = Int(188) == 0 ? "0" : "X";
                opponent_ = Int(188) == 0 ? "X" : "0";
                FUZZ_CHECK(view.GetText(kIdOwnToken) == own_);
                FUZZ_CHECK(view.GetText(kIdOpponent) == Field(4, 16));
                break;
            case 6: {  // GameOver: the result's box, then the client leaves
                const std::int32_t result = Int(184);
                if (result >= 0 && result <= 2) {
                    static constexpr std::string_view kResultTexts[] = {kDrawText, kWonText, kLostText};
                    FUZZ_CHECK(boxes.size() == 1);
                    FUZZ_CHECK(boxes[0].first == kResultTexts[result] && boxes[0].second == kGameOverCaption);
                } else {
                    FUZZ_CHECK(boxes.empty());
                }
                FUZZ_CHECK(view.ended);
                return;
            }
            default: break;  // every other type changes nothing
        }
        FUZZ_CHECK(boxes.empty());
        CheckBoard(view);
    }

    void CheckBoard(const CheckingView& view) const {
        if (view.ended) return;
        for (int cell = 0; cell < 9; ++cell)
            FUZZ_CHECK(view.GetText(CellId(cell)) == board_[static_cast<std::size_t>(cell)]);
    }

private:
    std::int32_t Int(std::size_t at) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(record_[at + i]) << (8 * i);
        return static_cast<std::int32_t>(value);
    }
    std::string Field(std::size_t at, std::size_t size) const {
        std::string text;
        for (std::size_t i = 0; i < size && record_[at + i] != 0; ++i) text += static_cast<char>(record_[at + i]);
        return text;
    }
    static std::string Text(const std::string& typed, std::size_t limit) { return typed.substr(0, limit); }
    static bool SameIgnoringCase(std::string_view a, std::string_view b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
    }

    std::deque<std::uint8_t> inFlight_;
    std::array<std::uint8_t, kRecordSize> record_{};
    std::size_t assembled_ = 0;
    std::array<std::string, 9> board_;
    std::string own_, opponent_;
};

// A listener that plays the game server, made once: a new connection is accepted in each run.
struct FakeServerListener {
    shell::Socket socket;
    shell::Ipv4Endpoint endpoint{};
    bool ok = false;

    FakeServerListener() {
        ok = socket.Open(shell::SocketKind::Stream) == shell::kNoSocketError &&
             socket.Bind({fuzz::kLoopback, 0}) == shell::kNoSocketError && socket.Listen() == shell::kNoSocketError &&
             socket.SetNonBlocking(true) == shell::kNoSocketError &&
             socket.LocalEndpoint(endpoint) == shell::kNoSocketError;
    }
};

// A loopback port where nothing listens: bound, never listening.
struct DeadPort {
    shell::Socket socket;
    std::uint16_t port = 0;
    DeadPort() {
        shell::Ipv4Endpoint local;
        if (socket.Open(shell::SocketKind::Stream) == shell::kNoSocketError &&
            socket.Bind({fuzz::kLoopback, 0}) == shell::kNoSocketError &&
            socket.LocalEndpoint(local) == shell::kNoSocketError) {
            port = local.port;
        }
    }
};

class Run {
public:
    Run(FuzzInput& input, FakeServerListener& listener, std::uint16_t deadPort)
        : input_(input),
          listener_(listener),
          deadPort_(deadPort),
          environment_(MakeEnvironment()),
          dlg_(view_, environment_) {}

    bool Start() {
        if (!directory_.IsOpen() || !dlg_.OpenDirectorySocket()) return false;
        dlg_.Start();
        model_.TakeBoard(view_);
        Check();
        return true;
    }

    void Step() {
        switch (input_.Below(8)) {
            case 0: Reply(); break;
            case 1: dlg_.OnTimer(kDirectoryTimerId); break;
            case 2:
                ServerRecord();
                Poll();
                break;
            case 3:
                ServerRaw();
                Poll();
                break;
            case 4:
                ServerEnd();
                Poll();
                break;
            case 5: Poll(); break;
            case 6:
                User();
                // The user's own marks are the window's; the model follows the server's.
                model_.TakeBoard(view_);
                break;
            case 7: {
                const int timer = static_cast<int>(input_.Byte());
                if (timer == kReceiveTimerId) {
                    Poll();
                } else {
                    dlg_.OnTimer(timer);
                }
                break;
            }
        }
        Check();
    }

    void Finish() {
        Poll();
        Check();
        dlg_.Close();
        FUZZ_CHECK(!dlg_.IsServerSocketOpen() && !dlg_.IsDirectorySocketOpen());
        ReadFromClient();
    }

private:
    // The client's Directory Service is the harness's datagram socket on loopback.
    ClientEnvironment MakeEnvironment() {
        ClientEnvironment environment;
        environment.localAddress.resolver = &resolver_;
        environment.localAddress.interfaces = &interfaces_;
        environment.localPort = 0;
        shell::Ipv4Endpoint local;
        if (directory_.Open(shell::SocketKind::Datagram) != shell::kNoSocketError ||
            directory_.Bind({fuzz::kLoopback, 0}) != shell::kNoSocketError ||
            directory_.LocalEndpoint(local) != shell::kNoSocketError) {
            directory_.Close();
        }
        environment.directory = local;
        return environment;
    }

    void Reply() {
        const std::uint8_t kind = input_.Byte();
        std::vector<std::uint8_t> datagram;
        if (kind < 0x60) {
            const game::ResolveReply reply = game::BuildResolveReply(fuzz::kLoopback, listener_.endpoint.port);
            datagram.assign(reply.begin(), reply.end());
        } else if (kind < 0x90) {
            // Nothing listens there: the connect is refused.
            const game::ResolveReply reply = game::BuildResolveReply(fuzz::kLoopback, deadPort_);
            datagram.assign(reply.begin(), reply.end());
        } else {
            const auto raw = input_.Take(input_.Below(13));
            datagram.assign(raw.begin(), raw.end());
        }
        const bool wasConnected = dlg_.IsConnected();
        const int failuresBefore = view_.connectFailures;
        if (!dlg_.IsDirectorySocketOpen()) return;
        // On loopback a datagram that cannot be sent is one the client never sees, like a lost one.
        static_cast<void>(directory_.SendTo(datagram, dlg_.LocalAddress()));
        dlg_.OnTimer(kDirectoryTimerId);
        if (kind >= 0x60 && kind < 0x90 && !wasConnected && !view_.ended) {
            // An answer to a dead port: one connect failure box, then the client is stalled.
            FUZZ_CHECK(view_.connectFailures == failuresBefore + 1);
            FUZZ_CHECK(!dlg_.IsConnected() && !dlg_.IsServerSocketOpen());
            FUZZ_CHECK(view_.running.empty());
        }
        if (dlg_.IsConnected() && !server_.IsOpen()) Accept();
        serverSide_ = server_.IsOpen();
    }

    // One receive poll, after the kernel has handed the client all that the fake server sent: how
    // much the client took is read from its socket, what it must show for that from the model.
    void Poll() {
        const int fd = dlg_.ServerSocket().NativeHandle();
        const bool open = dlg_.IsServerSocketOpen();
        WaitForClientBytes();
        const std::size_t before = open ? fuzz::UnreadBytes(fd) : 0;
        const std::size_t boxes = view_.boxes.size();
        const bool ended = view_.ended;
        dlg_.OnTimer(kReceiveTimerId);
        if (!open || ended) return;
        // A client that left in this poll took at most one record's part before it did.
        const std::size_t after =
            dlg_.IsServerSocketOpen() ? fuzz::UnreadBytes(fd) : before - std::min(before, model_.Missing());
        model_.Consumed(before - after, view_, boxes);
    }

    void WaitForClientBytes() {
        if (!dlg_.IsServerSocketOpen() || !serverSide_) return;
        const int fd = dlg_.ServerSocket().NativeHandle();
        for (int waited = 0; fuzz::UnreadBytes(fd) < model_.InFlight() && waited < kMaxWaitMs; ++waited) {
            ::poll(nullptr, 0, 1);
        }
    }

    void Accept() {
        shell::Ipv4Endpoint peer;
        if (listener_.socket.Accept(server_, peer) != shell::kNoSocketError) return;
        // A server side that would block would stall the run: without it the client has no server.
        if (server_.SetNonBlocking(true) != shell::kNoSocketError) server_.Close();
    }

    void ServerRecord() {
        if (!server_.IsOpen()) return;
        game::GameMessage message;
        message.type = static_cast<std::int32_t>(input_.Byte() % 10) - 1;
        const auto name = input_.Take(input_.Below(17));
        message.name.assign(name.begin(), name.end());
        const auto list = input_.Take(input_.Below(170));
        message.playerList.assign(list.begin(), list.end());
        message.cell = static_cast<std::int8_t>(input_.Byte());
        message.result = static_cast<std::int8_t>(input_.Byte()) % 4;
        message.token = static_cast<std::int8_t>(input_.Byte()) % 3;
        message.movesFirst = input_.Byte() % 3;
        game::GameRecord record = game::EncodeGameMessage(message);
        // Now and then texts without their NUL, filling their fields.
        if (input_.Byte() & 1) std::fill(record.begin() + game::kNameOffset, record.begin() + game::kCellOffset, 'A');
        Send(record);
    }

    void ServerRaw() {
        if (server_.IsOpen()) Send(input_.Take(1 + input_.Below(255)));
    }

    void Send(std::span<const std::uint8_t> bytes) {
        const shell::IoResult io = server_.Send(bytes);
        if (io.Ok() && io.bytes > 0) model_.Sent(bytes.first(static_cast<std::size_t>(io.bytes)));
    }

    void ServerEnd() {
        if (!server_.IsOpen()) return;
        ReadFromClient();
        // An abortive close drops what the kernel has not sent yet: first let it reach the client.
        WaitForClientBytes();
        if (input_.Byte() & 1) {
            const linger abrupt{1, 0};
            ::setsockopt(server_.NativeHandle(), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        }
        server_.Close();
    }

    void User() {
        switch (input_.Below(5)) {
            case 0: {
                const auto alias = input_.Take(input_.Below(20));
                view_.texts[kIdAlias].assign(alias.begin(), alias.end());
                dlg_.OnRegisterAlias();
                break;
            }
            case 1: dlg_.OnSelectPlayer(); break;
            case 2: dlg_.OnCell(static_cast<int>(input_.Below(11)) - 1); break;
            case 3: dlg_.Leave(); break;
            case 4: view_.texts[kIdPort] = std::to_string(input_.Byte()); break;
        }
    }

    void ReadFromClient() {
        if (!server_.IsOpen()) return;
        std::uint8_t buffer[4096];
        for (;;) {
            const shell::IoResult io = server_.Receive(buffer);
            if (!io.Ok() || io.bytes <= 0) break;
            fromClient_.insert(fromClient_.end(), buffer, buffer + io.bytes);
        }
        for (; fromClient_.size() - checked_ >= game::kGameMessageSize; checked_ += game::kGameMessageSize) {
            const game::GameMessage message =
                game::DecodeGameMessage(std::span<const std::uint8_t, game::kGameMessageSize>(
                    fromClient_.data() + checked_, game::kGameMessageSize));
            FUZZ_CHECK(message.type == game::RegisterAlias || message.type == game::ChooseOpponent ||
                       message.type == game::Move || message.type == game::Disconnect);
            if (message.type == game::Move) FUZZ_CHECK(message.cell >= 0 && message.cell < game::kBoardCells);
        }
    }

    void Check() {
        ReadFromClient();
        FUZZ_CHECK(dlg_.HasEnded() == view_.ended);
        if (!view_.ended) {
            if (dlg_.IsDirectorySocketOpen()) {
                FUZZ_CHECK(view_.running == std::set<int>{kDirectoryTimerId});
            } else {
                FUZZ_CHECK(!view_.running.contains(kDirectoryTimerId));
            }
            if (dlg_.IsConnected()) FUZZ_CHECK(!view_.running.contains(kDirectoryTimerId));
        }
        for (int cell = 0; cell < game::kBoardCells; ++cell) {
            const std::string text = view_.GetText(CellId(cell));
            FUZZ_CHECK(text.empty() || text == game::kNoughtText || text == game::kCrossText);
        }
        model_.CheckBoard(view_);
    }

    FuzzInput& input_;
    FakeServerListener& listener_;
    std::uint16_t deadPort_;
    LoopbackResolver resolver_;
    NoInterfaces interfaces_;
    shell::Socket directory_;
    ClientEnvironment environment_;
    CheckingView view_;
    ClientCore dlg_;
    shell::Socket server_;
    std::vector<std::uint8_t> fromClient_;
    std::size_t checked_ = 0;
    WindowModel model_;
    bool serverSide_ = false;  // the fake server accepted the client's connection
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RequireLoopbackOnlyNamespace();
    static FakeServerListener listener;
    static DeadPort dead;
    if (!listener.ok || dead.port == 0) return 0;
    FuzzInput input(data, size);
    Run run(input, listener, dead.port);
    if (!run.Start()) return 0;
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) run.Step();
    run.Finish();
    // A connection the client made but the run never took is dropped here.
    for (;;) {
        shell::Socket stray;
        shell::Ipv4Endpoint peer;
        if (listener.socket.Accept(stray, peer) != shell::kNoSocketError) break;
    }
    return 0;
}
