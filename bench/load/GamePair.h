#pragma once
// Two load clients that play whole games against each other through the server, back to back:
// connect both, register a fresh alias each, the first chooses the second, then the scripted
// moves until GameOver, and the server closing both. Every record that arrives is checked
// against what the game must produce at that point; a record that should have come but did not
// within the step timeout counts as lost and ends that game.

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <poll.h>

#include "bench/load/LoadCounters.h"
#include "game/protocol/GameMessage.h"
#include "game/protocol/RecordAssembler.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace load {

using Clock = std::chrono::steady_clock;

class GamePair {
public:
    // Each move waits a random think time of 0 to `maxThinkMs` before it is sent, so that moves
    // reach the server at random points of its poll period; 0 sends at once.
    GamePair(int index, shell::Ipv4Endpoint server, int maxThinkMs, LoadCounters& counters);

    // Starts the next game; false when a connection could not be made (counted as a fault).
    bool BeginGame(Clock::time_point now, bool inWindow);
    // Between games: the previous one has ended (completed or aborted).
    bool IsBetweenGames() const { return phase_ == Phase::BetweenGames; }
    // The sockets to wait on.
    void AddPollEntries(std::vector<pollfd>& entries) const;
    // Reads whatever has arrived on both connections and acts on it; ends a stalled game.
    void Service(Clock::time_point now);

private:
    enum class Phase { BetweenGames, Registering, Choosing, Playing, Ending };

    struct Player {
        shell::Socket socket;
        game::RecordAssembler assembler;
        std::string alias;
        bool open = false;
        bool sawOpponentListed = false;
        bool gotGameStart = false;
        int token = -1;
        bool movesFirst = false;
        bool gotGameOver = false;
        bool closedByServer = false;
    };

    void ReadPlayer(int who, Clock::time_point now);
    void OnRecord(int who, const game::GameMessage& message, Clock::time_point now);
    void CheckPlayerList(int who, const game::GameMessage& message);
    void OnGameStart(int who, const game::GameMessage& message, Clock::time_point now);
    void OnOpponentMove(int who, const game::GameMessage& message, Clock::time_point now);
    void OnGameOver(int who, const game::GameMessage& message);
    void OnClosed(int who);
    void ScheduleMove(Clock::time_point now);
    void SendMove(Clock::time_point now);
    void Send(int who, const game::GameMessage& message);
    void Wrong(int who, const std::string& what);
    void Abort(const std::string& why, std::uint64_t lostRecords);
    void FinishIfDone();
    void CloseBoth();
    game::GameResult ExpectedResult(int who) const;
    int Mover() const;
    std::string Name(int who) const;

    int index_;
    shell::Ipv4Endpoint server_;
    LoadCounters& counters_;
    std::array<Player, 2> players_;
    Phase phase_ = Phase::BetweenGames;
    std::uint64_t gameNumber_ = 0;
    bool inWindow_ = false;
    bool winScript_ = true;
    std::size_t step_ = 0;
    int firstMover_ = -1;
    Clock::time_point moveSentAt_{};
    int maxThinkMs_ = 0;
    std::mt19937 random_;
    bool movePending_ = false;
    Clock::time_point moveDueAt_{};
    Clock::time_point lastProgress_{};
};

}  // namespace load
