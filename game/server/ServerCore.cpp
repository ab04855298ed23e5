// The connection half of ServerCore: listening, polling, receiving, sending, closing, and the
// Directory Service registration.
#include "game/server/ServerCore.h"

#include <string>
#include <utility>

#include "game/protocol/PortText.h"
#include "game/server/ServerEventText.h"

namespace game::server {

ServerCore::ServerCore(ServerView& view, ServerEnvironment environment)
    : view_(view),
      localAddressSource_(environment.localAddress),
      directory_(environment.directory),
      draw_(environment.draw ? std::move(environment.draw) : NumberDraw(TimeSeededDraw())) {}

bool ServerCore::OpenDirectorySocket() {
    return directorySocket_.OpenBroadcastDatagram(shell::Waiting::NonBlocking) == shell::kNoSocketError;
}

bool ServerCore::Start() {
    const std::optional<shell::Ipv4Address> address =
        shell::LookupLocalAddress(localAddressSource_, view_, kLookupFailureCaption);
    if (!address) return false;
    listenAddress_ = *address;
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
        if (SlotAt(slot).inUse) FlushPendingOutput(slot);
        if (SlotAt(slot).inUse) ReceiveMessage(slot);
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
    if (!SlotAt(slot).inUse) return;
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
    if (!directorySocket_.SendTo(datagram, directory_).Ok()) view_.AppendEvent(kDirectorySendFailedText);
    if (!registeredOnce_) {
        view_.AppendEvent(kRegisteredText);
        registeredOnce_ = true;
    }
}

}  // namespace game::server
