// The connection half of ServerCore: listening, polling, receiving, sending, closing, and the
// Directory Service registration.
#include "game/server/ServerCore.h"

#include <chrono>
#include <string>
#include <utility>

#include "shell/auth/Random.h"

#include "game/protocol/PortText.h"
#include "game/server/ServerEventText.h"

namespace game::server {
namespace {

// Datagrams read from the registration socket per poll: challenges come one per REGISTER.
constexpr int kMaxDirectoryDatagramsPerPoll = 8;
constexpr std::string_view kRefusedDatagramPrefix = "Refused datagram from ";
constexpr std::string_view kRefusedConnectionPrefix = "Refused connection from ";

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ServerCore::ServerCore(ServerView& view, ServerEnvironment environment)
    : view_(view),
      localAddressSource_(environment.localAddress),
      directory_(environment.directory),
      draw_(environment.draw ? std::move(environment.draw) : NumberDraw(TimeSeededDraw())),
      keys_(environment.key) {}

bool ServerCore::OpenDirectorySocket() {
    return directorySocket_.OpenBroadcastDatagram(shell::Waiting::NonBlocking) == shell::kNoSocketError;
}

bool ServerCore::Start() {
    const std::optional<shell::Ipv4Address> address =
        shell::LookupLocalAddress(localAddressSource_, view_, kLookupFailureCaption);
    if (!address) return false;
    listenAddress_ = *address;
    // With a key the REGISTER is sealed over its source as the Directory Service sees it, so the
    // socket takes its port now, on this host's address (which also sends broadcasts).
    if (Keyed() && directorySocket_.IsOpen() &&
        (directorySocket_.Bind({listenAddress_, 0}) != shell::kNoSocketError ||
         directorySocket_.LocalEndpoint(directorySource_) != shell::kNoSocketError)) {
        directorySocket_.Close();
    }
    view_.SetPortText(std::to_string(kDefaultGamePort));
    view_.ShowLocalAddress(shell::FormatDotted(*address));
    view_.EnablePortField(true);
    view_.EnableServerButton(true);
    view_.ShowClientCount(ConnectedCount());
    view_.ShowGameCount(GameCount());
    return true;
}

void ServerCore::OnTimer(int timerId) {
    if (timerId == kPollTimerId) {
        PollConnections();
    } else if (timerId == kRegistrationTimerId) {
        RegisterWithDirectory();
    }
}

bool ServerCore::EnableServer() {
    // Each attempt starts from a new socket; a failed one is closed at once.
    if (listenSocket_.Open(shell::SocketKind::Stream) != shell::kNoSocketError) {
        listenSocket_.Close();
        view_.ShowError(kSocketCreateFailedText);
        return false;
    }
    if (listenSocket_.SetNonBlocking(true) != shell::kNoSocketError) {
        listenSocket_.Close();
        view_.ShowError(kListenNonBlockingFailedText);
        return false;
    }
    const std::uint16_t port = ParsePortText(view_.GetPortText());
    // Linux refuses to bind a port that still has connections in TIME_WAIT from an earlier run;
    // address reuse lifts only that, while a port another socket listens on still fails. It is
    // part of binding, so its failure is the bind's.
    if (listenSocket_.SetReuseAddress(true) != shell::kNoSocketError ||
        listenSocket_.Bind({listenAddress_, port}) != shell::kNoSocketError) {
        listenSocket_.Close();
        view_.ShowError(kBindFailedText);
        return false;
    }
    view_.EnablePortField(false);
    if (listenSocket_.Listen() != shell::kNoSocketError) {
        listenSocket_.Close();
        view_.ShowError(kListenFailedText);
        return false;
    }
    view_.EnableServerButton(false);
    RegisterWithDirectory();
    view_.StartTimer(kRegistrationTimerId, kRegistrationPeriodMs);
    PollBody();
    view_.StartTimer(kPollTimerId, kPollPeriodMs);
    return true;
}

std::optional<shell::Ipv4Endpoint> ServerCore::ListeningEndpoint() const {
    shell::Ipv4Endpoint local;
    if (!listenSocket_.IsOpen() || listenSocket_.LocalEndpoint(local) != shell::kNoSocketError) {
        return std::nullopt;
    }
    return local;
}

void ServerCore::PollConnections() {
    // Stopped for the length of the tick: a message box opened inside it runs a nested loop,
    // and the next tick must not start inside this one.
    view_.StopTimer(kPollTimerId);
    PollBody();
    view_.StartTimer(kPollTimerId, kPollPeriodMs);
}

void ServerCore::PollBody() {
    AcceptClient();
    for (int slot = 0; slot < kMaxConnections; ++slot) {
        // A slot closed earlier in this tick is skipped.
        if (SlotAt(slot).inUse && !SlotAt(slot).admitted) AdvanceHandshake(slot);
        if (SlotAt(slot).inUse && SlotAt(slot).admitted) FlushPendingOutput(slot);
        if (SlotAt(slot).inUse && SlotAt(slot).admitted) ReceiveMessage(slot);
    }
    if (Keyed()) AnswerDirectoryChallenges();
}

void ServerCore::NoteRefusal(const shell::Ipv4Address& sender, shell::auth::OpenCause cause, std::string_view prefix) {
    std::optional<std::string> line = refusals_.Note(sender, cause, NowMs());
    if (!line) return;
    if (line->starts_with(kRefusedDatagramPrefix)) line->replace(0, kRefusedDatagramPrefix.size(), prefix);
    view_.AppendEvent(*line);
}

void ServerCore::AdvanceHandshake(int slot) {
    ConnectionSlot& connection = SlotAt(slot);
    ServerHandshake& handshake = *connection.handshake;
    // Only the bytes the handshake still needs are taken: a record after the proof stays queued.
    std::array<std::uint8_t, kChallengeSize> buffer{};
    while (handshake.Wanted() > 0) {
        const shell::IoResult io = connection.socket.Receive(std::span(buffer).first(handshake.Wanted()));
        if (!io.Ok()) {
            if (io.Class() != shell::SocketErrorClass::WouldBlock) DropClient(slot);
            return;
        }
        if (io.bytes == 0) {
            DropClient(slot);
            return;
        }
        static_cast<void>(handshake.Feed(std::span(buffer).first(static_cast<std::size_t>(io.bytes))));
        if (handshake.Current() == ServerHandshake::State::SendChallenge) {
            // A fresh connection's kernel buffer takes 38 bytes whole; anything less ends it.
            const shell::IoResult sent = connection.socket.Send(handshake.Challenge());
            if (!sent.Ok() || static_cast<std::size_t>(sent.bytes) != kChallengeSize) {
                DropClient(slot);
                return;
            }
            handshake.ChallengeSent();
        }
    }
    switch (handshake.Current()) {
        case ServerHandshake::State::Admitted: connection.admitted = true; break;
        case ServerHandshake::State::AdmittedPlain:
            // The unkeyed client's first bytes begin its first record.
            static_cast<void>(connection.assembler.Feed(handshake.StartBytes()));
            connection.admitted = true;
            break;
        case ServerHandshake::State::Refused: RefuseConnection(slot, handshake.Cause()); return;
        default: return;
    }
    connection.handshake.reset();
}

void ServerCore::RefuseConnection(int slot, HandshakeCause cause) {
    NoteRefusal(Connection(slot).peer.address, ToOpenCause(cause), kRefusedConnectionPrefix);
    CloseConnection(slot);
}

void ServerCore::AnswerDirectoryChallenges() {
    if (!directorySocket_.IsOpen()) return;
    std::array<std::uint8_t, shell::auth::kMaxSealedBytes> buffer{};
    for (int i = 0; i < kMaxDirectoryDatagramsPerPoll; ++i) {
        const shell::DatagramResult received = directorySocket_.ReceiveFrom(buffer);
        if (!received.Ok()) return;
        const std::span<const std::uint8_t> datagram =
            std::span(buffer).first(static_cast<std::size_t>(received.bytes));
        const shell::auth::OpenResult opened =
            received.datagramSize == received.bytes
                ? shell::auth::Open(keys_->ring, datagram, received.source, kDirectoryDatagramSize)
                : shell::auth::OpenResult{};
        if (!opened.Accepted()) {
            NoteRefusal(received.source.address, opened.cause, kRefusedDatagramPrefix);
            continue;
        }
        if (opened.kind != shell::auth::SealKind::Challenge) continue;
        const shell::auth::SealedDatagram proof = challengeAnswers_.Answer(received.source, opened, NowMs(), sealer_,
                                                                           *keys_->ring.Signer(), directorySource_);
        if (proof.size == 0) continue;
        static_cast<void>(directorySocket_.SendTo(proof.View(), received.source));
        // The REGISTER that was challenged is not used; a fresh one counts now, not 10 s later.
        const shell::auth::SealedDatagram again = sealer_.Seal(
            *keys_->ring.Signer(), BuildRegisterDatagram(kGameServiceName, kDefaultGamePort), directorySource_);
        static_cast<void>(directorySocket_.SendTo(again.View(), directory_));
    }
}

std::optional<int> ServerCore::FreeConnectionSlot() const {
    for (int slot = 0; slot < kMaxConnections; ++slot) {
        if (!Connection(slot).inUse) return slot;
    }
    return std::nullopt;
}

void ServerCore::AcceptClient() {
    if (!listenSocket_.IsOpen()) return;
    const std::optional<int> free = FreeConnectionSlot();
    if (!free) {
        // A waiting client stays in the backlog until a slot is freed.
        view_.AppendEvent(kAcceptRefusedText);
        return;
    }
    ConnectionSlot& connection = SlotAt(*free);
    const int error = listenSocket_.Accept(connection.socket, connection.peer);
    // The listening socket stays open whatever failed: a lack of descriptors or memory passes,
    // and the client still waiting is taken on a later tick.
    if (error != shell::kNoSocketError) {
        if (shell::ClassifySocketError(error) == shell::SocketErrorClass::WouldBlock) {
            view_.ShowOperationWorks(kAcceptOperation);
        } else {
            view_.ShowRepeatedError(kAcceptFailedText, kAcceptOperation, error);
        }
        return;
    }
    view_.ShowOperationWorks(kAcceptOperation);
    if (connection.socket.SetNonBlocking(true) != shell::kNoSocketError) {
        connection.socket.Close();
        view_.ShowError(kConnectionNonBlockingFailedText);
        return;
    }
    connection.inUse = true;
    connection.admitted = !Keyed();
    if (Keyed()) {
        shell::Ipv4Endpoint local;
        static_cast<void>(connection.socket.LocalEndpoint(local));
        connection.handshake.emplace(keys_->ring, keys_->acceptUnsigned, HandshakeEndpoints{connection.peer, local},
                                     shell::auth::RandomNonce());
    }
    view_.AppendEvent(ClientConnectedLine(connection.peer.address));
    view_.ShowClientCount(ConnectedCount());
}

void ServerCore::ReceiveMessage(int slot) {
    ConnectionSlot& connection = SlotAt(slot);
    const ReceiveStatus status = ReceiveRecord(connection.socket, connection.assembler);
    switch (status.outcome) {
        case ReceiveOutcome::WouldBlock:
        case ReceiveOutcome::Partial: return;
        case ReceiveOutcome::Failed: HandleSocketError(slot, status.error); return;
        case ReceiveOutcome::Closed: DropClient(slot); return;
        case ReceiveOutcome::Record: break;
    }
    const GameMessage message = DecodeGameMessage(status.record);
    switch (message.type) {
        case RegisterAlias: HandleRegisterAlias(slot, message); break;
        case ChooseOpponent: HandleChooseOpponent(slot, message); break;
        case Move: HandleMove(slot, message); break;
        case Disconnect: HandleDisconnect(slot); break;
        default: break;  // every other type, negative ones included, is dropped
    }
}

void ServerCore::SendToClient(int slot, const GameRecord& record) {
    // A client still in its handshake hears nothing, not even the player list.
    if (!SlotAt(slot).inUse || !SlotAt(slot).admitted) return;
    // Output already waiting goes first, so a newer record waits behind it.
    if (!SlotAt(slot).pending.Append(record)) {
        DropClient(slot);
        return;
    }
    FlushPendingOutput(slot);
}

int ServerCore::SendPending(int slot) {
    ConnectionSlot& connection = SlotAt(slot);
    while (!connection.pending.IsEmpty()) {
        // The kernel is handed one record at a time, and only when it has room for all of it: a
        // connection closed with output still waiting then ends between two records, never in
        // one. The front may be the rest of a record the kernel took only in part after all.
        const std::size_t left = connection.pending.Size() % kGameMessageSize;
        const std::size_t piece = left == 0 ? kGameMessageSize : left;
        if (!connection.socket.IsReadyToSend()) return shell::WSAEWOULDBLOCK;
        const shell::IoResult io = connection.socket.Send(connection.pending.Data().first(piece));
        if (!io.Ok()) return io.error;
        connection.pending.Consume(static_cast<std::size_t>(io.bytes));
    }
    return shell::kNoSocketError;
}

void ServerCore::FlushPendingOutput(int slot) {
    const int error = SendPending(slot);
    if (error != shell::kNoSocketError && shell::ClassifySocketError(error) != shell::SocketErrorClass::WouldBlock) {
        HandleSocketError(slot, error);
    }
}

void ServerCore::HandleSocketError(int slot, int code) {
    if (shell::ClassifySocketError(code) == shell::SocketErrorClass::ConnectionLost) DropClient(slot);
}

void ServerCore::CloseConnection(int slot) {
    ConnectionSlot& connection = SlotAt(slot);
    // A slot may be reached twice when a send inside a close drops a game's other player.
    if (!connection.inUse) return;
    // What is still waiting goes out as far as the socket takes it now; the rest is dropped in
    // whole records. An error of the send or the shutdown (a peer that reset the connection
    // already) changes nothing: the connection is being closed anyway.
    SendPending(slot);
    static_cast<void>(connection.socket.Shutdown());
    connection.socket.Close();
    connection.inUse = false;
    connection.admitted = false;
    connection.handshake.reset();
    connection.alias.clear();
    connection.assembler.Reset();
    connection.pending.Clear();
    const shell::Ipv4Address peer = connection.peer.address;
    view_.ShowClientCount(ConnectedCount());
    BroadcastPlayerList();
    view_.AppendEvent(PeerDisconnectedLine(peer));
}

void ServerCore::CloseAllConnections() {
    for (int slot = 0; slot < kMaxConnections; ++slot) CloseConnection(slot);
    listenSocket_.Close();
    directorySocket_.Close();
}

int ServerCore::ConnectedCount() const {
    int count = 0;
    for (const ConnectionSlot& connection : connections_) count += connection.inUse ? 1 : 0;
    return count;
}

void ServerCore::RegisterWithDirectory() {
    const DirectoryDatagram datagram = BuildRegisterDatagram(kGameServiceName, kDefaultGamePort);
    bool sent = true;
    if (Keyed()) {
        const shell::auth::SealedDatagram sealed = sealer_.Seal(*keys_->ring.Signer(), datagram, directorySource_);
        sent = directorySocket_.SendTo(sealed.View(), directory_).Ok();
    }
    if (!Keyed() || keys_->SendsUnsigned()) sent = directorySocket_.SendTo(datagram, directory_).Ok() && sent;
    if (!sent) view_.AppendEvent(kDirectorySendFailedText);
    if (!registeredOnce_) {
        view_.AppendEvent(kRegisteredText);
        registeredOnce_ = true;
    }
}

}  // namespace game::server
