#pragma once
// The game client's logic: the datagram socket for the Directory Service, the TCP connection to
// the game server, the connection flags and the game state. It reaches the screen only through
// ClientView, so it runs the same under the real window and under a test's fake view.
//
// Life: OpenDirectorySocket (construction), Start (initialisation), then OnTimer ticks and the
// button handlers, and Close when the window object goes away.
//   Looking up  --answer-->  Connecting  --connected-->  Connected  --Leave / loss-->  end
//                                        --failure-->    Stalled (only "Done" acts)

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/client/ClientEnvironment.h"
#include "game/client/ClientView.h"
#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameMessage.h"
#include "game/protocol/RecordAssembler.h"
#include "shell/auth/Mac.h"
#include "shell/auth/RefusalLog.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace game::client {

class ClientCore {
public:
    explicit ClientCore(ClientView& view, ClientEnvironment environment = {});
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    // --- Connection (construction, start, timers, leaving). ---
    // Opens, configures and binds the datagram socket; false (and the window ended) on failure.
    [[nodiscard]] bool OpenDirectorySocket();
    void Start();
    void OnTimer(int timerId);
    void OnDirectoryTick();
    void ConnectToServer();
    void OnReceivePoll();
    [[nodiscard]] bool SendGameMessage(const GameMessage& message);
    void Leave();
    void Close();

    // --- Game window handlers. ---
    void Reset();
    void OnRegisterAlias();
    void OnSelectPlayer();
    void OnCell(int cell);
    void OnPlayerList(std::string_view playerList);
    void OnOpponentMove(std::int32_t cell);
    void OnGameStart(std::string_view opponent, std::int32_t token, std::uint8_t movesFirst);
    void OnGameOver(std::int32_t result);
    void EnableEmptyCells();
    void DisableEmptyCells();

    // --- State, for the window and for tests. ---
    bool IsSocketHeld() const { return socketHeld_; }
    bool IsConnected() const { return connected_; }
    bool HasEnded() const { return ended_; }
    bool IsDirectorySocketOpen() const { return directorySocket_.IsOpen() || directoryBroadcastSocket_.IsOpen(); }
    bool IsServerSocketOpen() const { return serverSocket_.IsOpen(); }
    // Lets a test wait until the server's bytes have reached the client before it polls.
    const shell::Socket& ServerSocket() const { return serverSocket_; }
    const shell::Ipv4Endpoint& ServerAddress() const { return serverAddress_; }
    // Where answers from the Directory Service arrive: the local address, port 8002.
    const shell::Ipv4Endpoint& LocalAddress() const { return localAddress_; }
    std::string_view OwnToken() const { return ownToken_; }
    // True while the tail of a record that the socket took only in part waits to be sent.
    bool HasUnsentBytes() const { return !unsent_.empty(); }
    std::string_view OpponentToken() const { return opponentToken_; }
    // What was refused with a key: directory answers and servers that failed the handshake.
    const shell::auth::RefusalLog& Refusals() const { return refusals_; }

private:
    bool Keyed() const { return environment_.key != nullptr && environment_.key->Keyed(); }
    void SendResolveRequest();
    // What waits on the directory sockets: without a key one datagram, as always; with one,
    // datagrams until an answer verifies (the refused ones counted).
    ReplyReading ReadOneDatagram();
    ReplyReading ReadKeyedDatagrams();
    // With a key: the answer the datagram holds, when it verifies as the reply to one of the
    // requests sent last; else it is refused (counted, maybe a line) and ignored.
    ReplyReading ReadKeyedReply(std::span<const std::uint8_t> datagram, long datagramSize,
                                const shell::Ipv4Endpoint& source);
    // With a key: proves to the server that this client holds the key and checks that it does
    // too, before any record; false when the server failed (the refusal noted).
    [[nodiscard]] bool RunHandshake();
    void NoteRefusal(const shell::Ipv4Address& sender, shell::auth::OpenCause cause, std::string_view prefix);
    void OpenDirectoryBroadcastSocket();
    void CloseDirectorySockets();
    // Sends what is left of a partly sent record; true when nothing is left.
    [[nodiscard]] bool FlushUnsent();
    void OnSendError(const shell::IoResult& result);
    void Dispatch(const GameMessage& message);
    void SetEmptyCellsEnabled(bool on);
    void ShowConnectFailure(std::string_view text);
    void EndOnce();

    ClientView& view_;
    ClientEnvironment environment_;

    shell::Socket serverSocket_;
    shell::Socket directorySocket_;
    // Linux hands a broadcast only to sockets bound to the wildcard or the broadcast address, so
    // an answer broadcast to port 8002 arrives here and not on the socket bound to the local
    // address. Receive only; it lives and closes with the directory socket.
    shell::Socket directoryBroadcastSocket_;
    shell::Ipv4Endpoint serverAddress_;
    shell::Ipv4Endpoint directoryAddress_;
    shell::Ipv4Endpoint localAddress_;
    bool socketHeld_ = false;
    bool connected_ = false;
    // Set once the window has been asked to end: no further tick or handler does anything.
    bool ended_ = false;
    RecordAssembler assembler_;
    // The server reads records back to back, so a record the socket took only in part must be
    // finished before anything else is sent, or every later record would be misread.
    std::vector<std::uint8_t> unsent_;

    // kNoughtText or kCrossText once a game has started; empty before.
    std::string_view ownToken_;
    std::string_view opponentToken_;

    // With a key: the codes of the last requests sent; an answer must be bound to one of them.
    static constexpr std::size_t kRememberedRequests = 4;
    std::array<shell::auth::Tag, kRememberedRequests> requestTags_{};
    std::size_t requestsSent_ = 0;
    shell::auth::Sealer sealer_;
    shell::auth::RefusalLog refusals_;
};

}  // namespace game::client
