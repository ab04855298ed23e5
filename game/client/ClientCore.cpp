#include "game/client/ClientCore.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <optional>

#include "game/client/QuilletControls.h"
#include "game/protocol/AliasMatch.h"
#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameHandshake.h"
#include "game/protocol/PlayerListText.h"
#include "game/protocol/PortText.h"
#include "shell/auth/Random.h"
#include "shell/net/LocalAddress.h"

namespace game::client {
namespace {

bool IsBoardCell(std::int32_t cell) { return cell >= 0 && cell < kBoardCells; }

constexpr int kMaxKeyedDatagramsPerTick = 64;

ReplyReading IgnoredReply() {
    ReplyReading reading;
    reading.kind = ReplyKind::Ignore;
    return reading;
}

constexpr std::string_view kRefusedDatagramPrefix = "Refused datagram from ";
constexpr std::string_view kRefusedServerPrefix = "Refused game server ";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    if (directorySocket_.IsOpen() && Keyed()) {
        const shell::auth::SealedDatagram sealed =
            sealer_.Seal(*environment_.key->ring.Signer(), request, localAddress_);
        // The answer's code covers this request's own code, which nobody else can make.
        std::copy_n(sealed.View().last(shell::auth::kTagBytes).begin(), shell::auth::kTagBytes,
                    requestTags_[requestsSent_ % kRememberedRequests].begin());
        ++requestsSent_;
        static_cast<void>(directorySocket_.SendTo(sealed.View(), directoryAddress_));
    }
    if (directorySocket_.IsOpen() && (!Keyed() || environment_.key->SendsUnsigned())) {
        static_cast<void>(directorySocket_.SendTo(request, directoryAddress_));
    }
    view_.SetText(kIdDirectoryContact, kRequestSentText);
}

void ClientCore::NoteRefusal(const shell::Ipv4Address& sender, shell::auth::OpenCause cause, std::string_view prefix) {
    std::optional<std::string> line = refusals_.Note(sender, cause, NowMs());
    if (!line) return;
    if (line->starts_with(kRefusedDatagramPrefix)) line->replace(0, kRefusedDatagramPrefix.size(), prefix);
    if (environment_.refusalLine) {
        environment_.refusalLine(*line);
    } else {
        std::cerr << *line << std::endl;
    }
}

ReplyReading ClientCore::ReadKeyedReply(std::span<const std::uint8_t> datagram, long datagramSize,
                                        const shell::Ipv4Endpoint& source) {
    using shell::auth::OpenCause;
    ReplyReading ignored;
    ignored.kind = ReplyKind::Ignore;
    if (datagramSize != static_cast<long>(datagram.size())) {
        NoteRefusal(source.address, OpenCause::Malformed, kRefusedDatagramPrefix);
        return ignored;
    }
    if (datagramSize == static_cast<long>(kResolveReplySize)) {
        if (environment_.key->TakesUnsigned()) return ReadResolveReply(datagram, datagramSize);
        NoteRefusal(source.address, OpenCause::NoCode, kRefusedDatagramPrefix);
        return ignored;
    }
    OpenCause cause = OpenCause::BadCode;
    const std::size_t remembered = std::min(requestsSent_, kRememberedRequests);
    for (std::size_t i = 0; i < remembered; ++i) {
        const shell::auth::OpenResult opened =
            shell::auth::Open(environment_.key->ring, datagram, source, kResolveReplySize, requestTags_[i]);
        if (opened.Accepted() && opened.kind == shell::auth::SealKind::Data) {
            return ReadResolveReply(opened.payload, static_cast<long>(opened.payload.size()));
        }
        // Another request's code makes BadCode; a form or key fault shows with any of them.
        if (opened.cause != OpenCause::BadCode)
            cause = opened.cause == OpenCause::Accepted ? OpenCause::Malformed : opened.cause;
    }
    NoteRefusal(source.address, cause, kRefusedDatagramPrefix);
    return ignored;
}

ReplyReading ClientCore::ReadOneDatagram() {
    std::array<std::uint8_t, kResolveReplySize> buffer{};
    shell::DatagramResult received = directorySocket_.ReceiveFrom(buffer);
    if (!received.Ok() && directoryBroadcastSocket_.IsOpen()) received = directoryBroadcastSocket_.ReceiveFrom(buffer);
    // Nothing waiting (or the receive failed) counts like an empty datagram: ask again.
    return received.Ok() ? ReadResolveReply(std::span(buffer).first(static_cast<std::size_t>(received.bytes)),
                                            received.datagramSize)
                         : ReplyReading{};
}

ReplyReading ClientCore::ReadKeyedDatagrams() {
    // A refused datagram does not take the tick: a flood of forged answers would otherwise hold
    // the honest one back for as long as it lasts. Bounded, so that a flood cannot hold the
    // window either.
    std::array<std::uint8_t, shell::auth::kMaxSealedBytes> buffer{};
    for (int i = 0; i < kMaxKeyedDatagramsPerTick; ++i) {
        shell::DatagramResult received = directorySocket_.ReceiveFrom(buffer);
        if (!received.Ok() && directoryBroadcastSocket_.IsOpen()) {
            received = directoryBroadcastSocket_.ReceiveFrom(buffer);
        }
        if (!received.Ok() || received.datagramSize <= 0) return i == 0 ? ReplyReading{} : IgnoredReply();
        const ReplyReading reading = ReadKeyedReply(std::span(buffer).first(static_cast<std::size_t>(received.bytes)),
                                                    received.datagramSize, received.source);
        if (reading.kind == ReplyKind::Answer) return reading;
    }
    return IgnoredReply();
}

void ClientCore::OnDirectoryTick() {
    if (!directorySocket_.IsOpen()) return;
    const ReplyReading reading = Keyed() ? ReadKeyedDatagrams() : ReadOneDatagram();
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
    if (Keyed() && !RunHandshake()) {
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

bool ClientCore::RunHandshake() {
    HandshakeEndpoints endpoints{{}, serverAddress_};
    if (serverSocket_.LocalEndpoint(endpoints.client) != shell::kNoSocketError) return false;
    const ClientHandshake handshake(environment_.key->ring, endpoints, shell::auth::RandomNonce());
    const HelloBytes hello = handshake.Hello();
    // The socket still blocks: each send goes whole or fails.
    if (!serverSocket_.Send(hello).Ok()) return false;
    ChallengeBytes challenge{};
    std::size_t filled = 0;
    const std::int64_t deadline = NowMs() + kConnectWaitLimitMs;
    while (filled < challenge.size()) {
        const std::int64_t left = deadline - NowMs();
        const shell::WaitResult wait = serverSocket_.WaitReadable(static_cast<int>(std::max<std::int64_t>(left, 0)));
        if (left <= 0 || (wait.error != shell::kNoSocketError && wait.error != shell::WSAEINTR)) {
            NoteRefusal(serverAddress_.address, shell::auth::OpenCause::NoCode, kRefusedServerPrefix);
            return false;
        }
        if (!wait.ready) continue;
        const shell::IoResult io = serverSocket_.Receive(std::span(challenge).subspan(filled));
        // A server that closes instead of answering did not take this client's key.
        if (!io.Ok() || io.bytes == 0) {
            NoteRefusal(serverAddress_.address, shell::auth::OpenCause::UnknownKey, kRefusedServerPrefix);
            return false;
        }
        filled += static_cast<std::size_t>(io.bytes);
    }
    ProofBytes proof{};
    const HandshakeCause cause = handshake.ReadChallenge(challenge, proof);
    if (cause != HandshakeCause::Accepted) {
        NoteRefusal(serverAddress_.address, ToOpenCause(cause), kRefusedServerPrefix);
        return false;
    }
    return serverSocket_.Send(proof).Ok();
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
