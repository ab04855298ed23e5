#include "game/client/ClientCore.h"

#include <algorithm>
#include <array>
#include <optional>

#include "game/client/QuilletControls.h"
#include "game/protocol/AliasMatch.h"
#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/PlayerListText.h"
#include "game/protocol/PortText.h"
#include "shell/net/LocalAddress.h"

namespace game::client {
namespace {

bool IsBoardCell(std::int32_t cell) { return cell >= 0 && cell < kBoardCells; }

}  // namespace

ClientCore::ClientCore(ClientView& view, ClientEnvironment environment) : view_(view), environment_(environment) {}

bool ClientCore::OpenDirectorySocket() {
    if (directorySocket_.OpenBroadcastDatagram(shell::Waiting::NonBlocking) != shell::kNoSocketError) {
        EndOnce();
        return false;
    }
    const std::optional<shell::Ipv4Address> local =
        shell::LookupLocalAddress(environment_.localAddress, view_, kLookupFailureCaption);
    if (!local) {
        // The lookup has shown its message and asked for the end already.
        directorySocket_.Close();
        ended_ = true;
        return false;
    }
    localAddress_ = {*local, environment_.localPort};
    // With port 0 (tests) the system picks the port; the one it chose is where answers arrive,
    // so not knowing it fails like the bind.
    if (directorySocket_.Bind(localAddress_) != shell::kNoSocketError ||
        directorySocket_.LocalEndpoint(localAddress_) != shell::kNoSocketError) {
        directorySocket_.Close();
        EndOnce();
        return false;
    }
    OpenDirectoryBroadcastSocket();
    directoryAddress_ = environment_.directory;
    return true;
}

void ClientCore::OpenDirectoryBroadcastSocket() {
    // Only a help for answers sent by broadcast: if it cannot be had, unicast answers still come.
    if (directoryBroadcastSocket_.Open(shell::SocketKind::Datagram) != shell::kNoSocketError ||
        directoryBroadcastSocket_.SetNonBlocking(true) != shell::kNoSocketError ||
        directoryBroadcastSocket_.Bind({shell::kLimitedBroadcast, localAddress_.port}) != shell::kNoSocketError) {
        directoryBroadcastSocket_.Close();
    }
}

void ClientCore::CloseDirectorySockets() {
    directorySocket_.Close();
    directoryBroadcastSocket_.Close();
}

void ClientCore::Start() {
    if (ended_) return;
    Reset();
    SendResolveRequest();
    view_.StartTimer(kDirectoryTimerId, kDirectoryPeriodMs);
}

void ClientCore::OnTimer(int timerId) {
    if (ended_) return;
    if (timerId == kReceiveTimerId) {
        OnReceivePoll();
    } else if (timerId == kDirectoryTimerId) {
        OnDirectoryTick();
    }
}

void ClientCore::SendResolveRequest() {
    const DirectoryDatagram request = BuildResolveDatagram(kGameServiceName);
    // A lost or failed send only delays the answer: the next tick asks again.
    if (directorySocket_.IsOpen()) static_cast<void>(directorySocket_.SendTo(request, directoryAddress_));
    view_.SetText(kIdDirectoryContact, kRequestSentText);
}

void ClientCore::OnDirectoryTick() {
    if (!directorySocket_.IsOpen()) return;
    std::array<std::uint8_t, kResolveReplySize> buffer{};
    shell::DatagramResult received = directorySocket_.ReceiveFrom(buffer);
    if (!received.Ok() && directoryBroadcastSocket_.IsOpen()) received = directoryBroadcastSocket_.ReceiveFrom(buffer);
    // Nothing waiting (or the receive failed) counts like an empty datagram: ask again.
    const ReplyReading reading =
        received.Ok()
            ? ReadResolveReply(std::span(buffer).first(static_cast<std::size_t>(received.bytes)), received.datagramSize)
            : ReplyReading{};
    switch (reading.kind) {
        case ReplyKind::AskAgain: SendResolveRequest(); return;
        case ReplyKind::Ignore: return;
        case ReplyKind::Answer: break;
    }

    // The port is shown as a signed decimal ("%d"), so values of 2^31 and above read negative.
    view_.SetText(kIdDirectoryContact, "Received " + shell::FormatDotted(reading.address) + ":" +
                                           std::to_string(static_cast<std::int32_t>(reading.port)));
    view_.StopTimer(kDirectoryTimerId);
    CloseDirectorySockets();
    if (connected_) return;

    serverAddress_ = {reading.address, static_cast<std::uint16_t>(reading.port & 0xFFFFu)};
    for (std::size_t i = 0; i < kIdAddressFields.size(); ++i) {
        view_.SetText(kIdAddressFields[i], std::to_string(reading.address.bytes[i]));
    }
    view_.SetText(kIdPort, std::to_string(serverAddress_.port));
    ConnectToServer();
}

void ClientCore::ShowConnectFailure(std::string_view text) { view_.ShowMessage(text, kConnectCaption); }

void ClientCore::ConnectToServer() {
    if (serverSocket_.Open(shell::SocketKind::Stream) != shell::kNoSocketError) {
        ShowConnectFailure(kSocketCreateFailedText);
        return;
    }
    socketHeld_ = true;
    if (serverSocket_.SetNonBlocking(false) != shell::kNoSocketError) {
        ShowConnectFailure(kBlockingFailedText);
        return;
    }
    // The port is read back from its field, as the user sees it.
    serverAddress_.port = ParsePortText(view_.GetText(kIdPort));
    // Blocking: the window does not respond until the connection is made or refused, or until
    // kConnectWaitLimitMs have passed without an answer (a host that drops the request).
    if (serverSocket_.Connect(serverAddress_, kConnectWaitLimitMs) != shell::kNoSocketError) {
        ShowConnectFailure(kConnectFailedText);
        serverSocket_.Close();
        return;
    }
    connected_ = true;
    assembler_.Reset();
    view_.SetText(kIdConnectionStatus, kConnectedText);
    view_.Enable(kIdPort, false);
    for (const int field : kIdAddressFields) view_.Enable(field, false);
    view_.Enable(kIdAlias, true);
    view_.Enable(kIdRegisterAlias, true);
    if (serverSocket_.SetNonBlocking(true) != shell::kNoSocketError) {
        ShowConnectFailure(kNonBlockingFailedText);
        return;
    }
    OnReceivePoll();
}

void ClientCore::OnReceivePoll() {
    view_.StopTimer(kReceiveTimerId);
    if (ended_ || !connected_ || !serverSocket_.IsOpen()) return;
    // A failed flush has ended the client on a lost connection (seen next) or keeps the rest for
    // the next poll.
    static_cast<void>(FlushUnsent());
    if (ended_) return;
    const ReceiveStatus status = ReceiveRecord(serverSocket_, assembler_);
    switch (status.outcome) {
        case ReceiveOutcome::WouldBlock:
        case ReceiveOutcome::Partial: break;
        case ReceiveOutcome::Failed:
            // A lost connection ends the client at once; any other error stops the polling.
            if (shell::ClassifySocketError(status.error) == shell::SocketErrorClass::ConnectionLost) EndOnce();
            return;
        case ReceiveOutcome::Closed: Leave(); return;
        case ReceiveOutcome::Record: Dispatch(DecodeGameMessage(status.record)); break;
    }
    // A record may have ended the game and the window; then no further poll.
    if (!ended_) view_.StartTimer(kReceiveTimerId, kReceivePeriodMs);
}

void ClientCore::Dispatch(const GameMessage& message) {
    switch (message.type) {
        case PlayerList: OnPlayerList(message.playerList); break;
        case OpponentMove: OnOpponentMove(message.cell); break;
        case GameStart: OnGameStart(message.name, message.token, message.movesFirst); break;
        case GameOver: OnGameOver(message.result); break;
        default: break;  // the client acts on nothing else
    }
}

bool ClientCore::SendGameMessage(const GameMessage& message) {
    if (!serverSocket_.IsOpen() || !FlushUnsent()) return false;
    const GameRecord record = EncodeGameMessage(message);
    const shell::IoResult sent = serverSocket_.Send(record);
    if (!sent.Ok()) {
        OnSendError(sent);
        return false;
    }
    if (static_cast<std::size_t>(sent.bytes) < record.size()) {
        unsent_.assign(record.begin() + sent.bytes, record.end());
    }
    return true;
}

bool ClientCore::FlushUnsent() {
    if (unsent_.empty()) return true;
    const shell::IoResult sent = serverSocket_.Send(unsent_);
    if (!sent.Ok()) {
        OnSendError(sent);
        return false;
    }
    unsent_.erase(unsent_.begin(), unsent_.begin() + sent.bytes);
    return unsent_.empty();
}

void ClientCore::OnSendError(const shell::IoResult& result) {
    // A lost connection ends the client; any other error drops that one action.
    if (result.Class() == shell::SocketErrorClass::ConnectionLost) {
        view_.StopTimer(kReceiveTimerId);
        EndOnce();
    }
}

// A failed Disconnect or shutdown (the server has gone already) changes nothing: the client
// closes and ends either way.
void ClientCore::Leave() {
    if (connected_) {
        static_cast<void>(SendGameMessage(MakeTypeOnly(Disconnect)));
        static_cast<void>(serverSocket_.Shutdown());
    }
    if (socketHeld_) serverSocket_.Close();
    CloseDirectorySockets();
    EndOnce();
}

void ClientCore::Close() {
    // As in Leave: the socket is closed whether or not the shutdown got through.
    if (connected_ && serverSocket_.IsOpen()) static_cast<void>(serverSocket_.Shutdown());
    serverSocket_.Close();
    CloseDirectorySockets();
}

void ClientCore::EndOnce() {
    if (ended_) return;
    ended_ = true;
    view_.EndWindow();
}

void ClientCore::Reset() {
    for (const int id : {kIdPort, kIdAddress1, kIdAddress2, kIdAddress3, kIdAddress4, kIdRegisterAlias, kIdAlias,
                         kIdSelectPlayer, kIdPlayerList}) {
        view_.Enable(id, false);
    }
    view_.SetText(kIdGameStatus, kNoActiveGameText);
    for (int cell = 0; cell < kBoardCells; ++cell) view_.SetText(CellId(cell), "");
    DisableEmptyCells();
    socketHeld_ = false;
    connected_ = false;
    ownToken_ = {};
    opponentToken_ = {};
    for (const int id : {kIdOwnToken, kIdMoveStatus, kIdOpponent, kIdDirectoryContact}) {
        view_.SetText(id, "");
    }
    view_.SetText(kIdConnectionStatus, kNotConnectedText);
}

void ClientCore::SetEmptyCellsEnabled(bool on) {
    // The board has no store of its own: a cell is empty while its button shows no text.
    for (int cell = 0; cell < kBoardCells; ++cell) {
        if (view_.GetText(CellId(cell)).empty()) view_.Enable(CellId(cell), on);
    }
}

void ClientCore::EnableEmptyCells() { SetEmptyCellsEnabled(true); }

void ClientCore::DisableEmptyCells() { SetEmptyCellsEnabled(false); }

void ClientCore::OnRegisterAlias() {
    if (ended_) return;
    const std::string alias = view_.GetText(kIdAlias);
    if (alias.empty()) {
        view_.ShowMessage(kBlankAliasText, kUserCaption);
        return;
    }
    // The alias as the server will hold it; a comma in it would split it into two players.
    const std::string sent = CutAliasAtCharacter(alias);
    if (!FitsPlayerList(sent)) {
        view_.ShowMessage(kCommaAliasText, kUserCaption);
        return;
    }
    if (!SendGameMessage(MakeNameMessage(RegisterAlias, sent))) return;
    view_.Enable(kIdAlias, false);
    view_.Enable(kIdRegisterAlias, false);
    view_.Enable(kIdPlayerList, true);
    view_.Enable(kIdSelectPlayer, true);
}

void ClientCore::OnSelectPlayer() {
    if (ended_) return;
    const std::optional<std::string> selected = view_.SelectedEntry();
    if (!selected) {
        view_.ShowMessage(kNoPlayerSelectedText, kUserCaption);
        return;
    }
    // The game begins when GameStart arrives; a refused choice gets no answer. A failed send has
    // ended the client (a lost connection) or drops the choice, which the user can make again.
    static_cast<void>(SendGameMessage(MakeNameMessage(ChooseOpponent, *selected)));
}

void ClientCore::OnCell(int cell) {
    if (ended_ || !IsBoardCell(cell)) return;
    view_.SetText(CellId(cell), ownToken_);
    view_.Enable(CellId(cell), false);
    if (!SendGameMessage(MakeCellMessage(Move, cell))) return;
    view_.SetText(kIdMoveStatus, kOpponentsMoveText);
    DisableEmptyCells();
}

void ClientCore::OnPlayerList(std::string_view playerList) {
    view_.ClearList();
    // Compared with the alias as it went out (or would go out), not with the longer text typed.
    const std::string alias = CutAliasAtCharacter(view_.GetText(kIdAlias));
    bool added = false;
    for (const std::string& player : SplitPlayerList(playerList)) {
        if (player.empty() || AliasesMatch(player, alias)) continue;
        view_.AddListEntry(player);
        added = true;
    }
    if (added) view_.SelectFirstEntry();
}

void ClientCore::OnGameStart(std::string_view opponent, std::int32_t token, std::uint8_t movesFirst) {
    view_.Enable(kIdSelectPlayer, false);
    view_.SetText(kIdOpponent, opponent);
    ownToken_ = token == 0 ? kNoughtText : kCrossText;
    opponentToken_ = token == 0 ? kCrossText : kNoughtText;
    view_.SetText(kIdOwnToken, ownToken_);
    if (movesFirst == 1) {
        view_.SetText(kIdMoveStatus, kYourMoveText);
        EnableEmptyCells();
    } else {
        view_.SetText(kIdMoveStatus, kOpponentsMoveText);
        DisableEmptyCells();
    }
    view_.SetText(kIdGameStatus, kGameInProgressText);
}

void ClientCore::OnOpponentMove(std::int32_t cell) {
    if (IsBoardCell(cell)) {
        view_.SetText(CellId(cell), opponentToken_);
        view_.Enable(CellId(cell), false);
    }
    view_.SetText(kIdMoveStatus, kYourMoveText);
    EnableEmptyCells();
}

void ClientCore::OnGameOver(std::int32_t result) {
    switch (result) {
        case Draw: view_.ShowMessage(kDrawText, kGameOverCaption); break;
        case Won: view_.ShowMessage(kWonText, kGameOverCaption); break;
        case Lost: view_.ShowMessage(kLostText, kGameOverCaption); break;
        default: break;  // an unknown result shows nothing; the client leaves all the same
    }
    Leave();
}

}  // namespace game::client
