#pragma once
// The game server's logic: the listening socket, the ten connection slots, the five game slots
// and the Directory Service registration. It never blocks: every socket is non-blocking and all
// work runs from the window's button presses and timer ticks, on the window's thread. It reaches
// the window only through ServerView.
//
// ServerCore.cpp holds the connections and the registration, ServerRegistry.cpp the players and
// games.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "game/protocol/DirectoryDatagram.h"
#include "game/protocol/GameMessage.h"
#include "game/server/ConnectionSlot.h"
#include "game/server/FirstMoveDraw.h"
#include "game/server/GameSlot.h"
#include "game/server/ServerEnvironment.h"
#include "game/server/ServerView.h"
#include "shell/auth/ChallengeAnswers.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/auth/RefusalLog.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace game::server {

inline constexpr int kMaxConnections = 10;
inline constexpr int kMaxGames = 5;

inline constexpr int kPollTimerId = 1;
inline constexpr int kPollPeriodMs = 100;
inline constexpr int kRegistrationTimerId = 2;
inline constexpr int kRegistrationPeriodMs = 10000;

class ServerCore {
public:
    ServerCore(ServerView& view, ServerEnvironment environment);
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    // The datagram socket for the registration: non-blocking, allowed to broadcast. False when
    // any step failed; nothing stays open then.
    [[nodiscard]] bool OpenDirectorySocket();
    // Once the window's controls exist: looks up the host's address, on which the server will
    // listen, and shows it with the default port and the counters. False when the lookup failed;
    // it has then shown its box and asked the window to end.
    [[nodiscard]] bool Start();

    // "Enable Server": bind and listen on the Port field's port, register, start the timers.
    // False after a failure, which ShowError has reported.
    [[nodiscard]] bool EnableServer();
    // Every tick of the window's timers: kPollTimerId polls, kRegistrationTimerId registers.
    void OnTimer(int timerId);
    // One tick of the poll timer: at most one new client, then at most one record from each
    // connection.
    void PollConnections();
    void RegisterWithDirectory();
    // Closes every connection, then the server's own sockets. The game table stays as it is.
    void CloseAllConnections();

    int ConnectedCount() const;
    int GameCount() const;

    // Lookups over the tables.
    std::optional<int> FindAlias(std::string_view name) const;
    std::optional<int> GameOf(int slot) const;
    std::optional<int> OpponentOf(int slot) const;
    int TokenOf(int game, int slot) const;

    bool IsListening() const { return listenSocket_.IsOpen(); }
    // Where the server listens (the system's choice for port 0); empty before EnableServer.
    std::optional<shell::Ipv4Endpoint> ListeningEndpoint() const;
    const ConnectionSlot& Connection(int slot) const { return connections_[static_cast<std::size_t>(slot)]; }
    const GameSlot& Game(int game) const { return games_[static_cast<std::size_t>(game)]; }
    // What was refused with a key: connections that failed the handshake, datagrams that did
    // not verify on the registration socket.
    const shell::auth::RefusalLog& Refusals() const { return refusals_; }

private:
    // Connections.
    void PollBody();
    void AcceptClient();
    void ReceiveMessage(int slot);
    bool Keyed() const { return keys_ != nullptr && keys_->Keyed(); }
    // With a key: reads what the handshake still needs and answers it; admits, or refuses and
    // closes the connection without a record.
    void AdvanceHandshake(int slot);
    void RefuseConnection(int slot, HandshakeCause cause);
    // With a key: challenges from the Directory Service on the registration socket.
    void AnswerDirectoryChallenges();
    void NoteRefusal(const shell::Ipv4Address& sender, shell::auth::OpenCause cause, std::string_view prefix);
    void SendToClient(int slot, const GameRecord& record);
    // Hands the slot's pending output to the kernel without waiting; returns the error that
    // stopped it (WSAEWOULDBLOCK when the kernel has no room), or 0 when all of it went.
    int SendPending(int slot);
    void FlushPendingOutput(int slot);
    void HandleSocketError(int slot, int code);
    void CloseConnection(int slot);
    std::optional<int> FreeConnectionSlot() const;
    ConnectionSlot& SlotAt(int slot) { return connections_[static_cast<std::size_t>(slot)]; }

    // Players and games.
    void HandleRegisterAlias(int slot, const GameMessage& message);
    void HandleChooseOpponent(int slot, const GameMessage& message);
    bool CreateGame(int chooser, std::string_view wanted);
    void HandleMove(int slot, const GameMessage& message);
    void HandleDisconnect(int slot);
    void DropClient(int slot);
    void BroadcastPlayerList();
    void SetCell(int game, int cell, int token);
    bool HasLine(int game, int token) const;
    bool CheckWin(int slot);
    void CheckDraw(int slot);
    void EndGame(int game);
    GameSlot& GameAt(int game) { return games_[static_cast<std::size_t>(game)]; }

    ServerView& view_;
    shell::LocalAddressSource localAddressSource_;
    shell::Ipv4Endpoint directory_;
    NumberDraw draw_;
    shell::Ipv4Address listenAddress_{};
    shell::Socket listenSocket_;
    shell::Socket directorySocket_;
    bool registeredOnce_ = false;
    const shell::auth::KeyPolicy* keys_;
    // With a key: the registration socket's own endpoint as the Directory Service sees it.
    shell::Ipv4Endpoint directorySource_;
    shell::auth::Sealer sealer_;
    shell::auth::ChallengeAnswers challengeAnswers_;
    shell::auth::RefusalLog refusals_;
    std::array<ConnectionSlot, kMaxConnections> connections_{};
    std::array<GameSlot, kMaxGames> games_{};
};

}  // namespace game::server
