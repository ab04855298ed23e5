/*
 * Drives one game at a time as a state machine that moves from Registering through Choosing and
 * Playing to Ending, then back to BetweenGames. BeginGame connects and registers both players;
 * after that, Service must be called repeatedly, since it reads both sockets, sends a move that
 * has come due and ends a stalled game. Arriving records pass from ReadPlayer through OnRecord to
 * a handler that checks them against the phase and the script and may send the next message. Any
 * of these calls can end the game through Abort or FinishIfDone, so code that runs after them
 * looks at phase_ again.
 */
#include "bench/load/GamePair.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "game/protocol/PlayerListText.h"

namespace load {
namespace {

// The first mover completes the top row on the fifth move.
constexpr std::array<int, 5> kWinMoves = {0, 3, 1, 4, 2};
// Nine moves and no line for either player.
constexpr std::array<int, 9> kDrawMoves = {4, 0, 2, 6, 3, 5, 1, 7, 8};

// Measured from lastProgress_, not from the start of the game. The abort text in Service spells
// this value out, so the two change together.
constexpr auto kStepTimeout = std::chrono::seconds(5);

// Aliases this tool gives out: "p<pair>g<game>a" or "...b".
bool IsLoadAlias(const std::string& alias) {
    // The shortest alias that passes has five characters: in "p0g1a" the 'g' is at index 2, and
    // one digit stands on each side of it.
    if (alias.size() < 5 || alias[0] != 'p' || (alias.back() != 'a' && alias.back() != 'b')) return false;
    const std::size_t g = alias.find('g');
    if (g == std::string::npos || g < 2 || g + 2 >= alias.size()) return false;
    const auto digits = [&](std::size_t from, std::size_t to) {
        return std::all_of(alias.begin() + static_cast<long>(from), alias.begin() + static_cast<long>(to),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(1, g) && digits(g + 1, alias.size() - 1);
}

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

}  // namespace

// The seed depends only on the index, so each pair draws its own think times and repeats them from
// run to run.
GamePair::GamePair(int index, shell::Ipv4Endpoint server, int maxThinkMs, LoadCounters& counters)
    : index_(index),
      server_(server),
      counters_(counters),
      maxThinkMs_(maxThinkMs),
      random_(static_cast<std::uint32_t>(index + 1)) {}

std::string GamePair::Name(int who) const {
    return "pair " + std::to_string(index_) + " game " + std::to_string(gameNumber_) + " player " +
           (who == 0 ? "a" : "b");
}

bool GamePair::BeginGame(Clock::time_point now, bool inWindow) {
    ++gameNumber_;
    inWindow_ = inWindow;
    // Odd games play the win script and even ones the draw, so a pair's first game is a win.
    winScript_ = gameNumber_ % 2 == 1;
    step_ = 0;
    firstMover_ = -1;
    movePending_ = false;
    lastProgress_ = now;
    for (int who = 0; who < 2; ++who) {
        Player& player = players_[static_cast<std::size_t>(who)];
        // Starting from a fresh Player drops the flags of the last game and any partly assembled
        // record left from the old connection.
        player = Player{};
        char alias[game::kNameFieldSize];
        // The two remainders cap the alias at 14 characters, as in "p999g99999999b".
        std::snprintf(alias, sizeof alias, "p%dg%llu%c", index_ % 1000,
                      static_cast<unsigned long long>(gameNumber_ % 100000000), who == 0 ? 'a' : 'b');
        player.alias = alias;
        // A blocking connect: the kernel completes it whether or not the server has accepted yet.
        int error = player.socket.Open(shell::SocketKind::Stream);
        if (error == shell::kNoSocketError) error = player.socket.Connect(server_);
        // ReadPlayer loops until a receive would block, so the socket must not block once it is
        // connected.
        if (error == shell::kNoSocketError) error = player.socket.SetNonBlocking(true);
        if (error != shell::kNoSocketError) {
            // The failure is counted here by hand because phase_ is still BetweenGames, where
            // Abort does nothing. CloseBoth also drops the first player's connection when only the
            // second one failed.
            counters_.Fault(Name(who) + ": cannot connect: error " + shell::SocketErrorText(error));
            CloseBoth();
            ++counters_.gamesAborted;
            phase_ = Phase::BetweenGames;
            return false;
        }
        player.open = true;
    }
    // Set before the sends, since a failed Send calls Abort, which acts only on a running game.
    phase_ = Phase::Registering;
    for (int who = 0; who < 2; ++who) {
        Send(who, game::MakeNameMessage(game::RegisterAlias, players_[static_cast<std::size_t>(who)].alias));
    }
    return true;
}

void GamePair::AddPollEntries(std::vector<pollfd>& entries) const {
    for (const Player& player : players_) {
        if (player.open) entries.push_back(pollfd{player.socket.NativeHandle(), POLLIN, 0});
    }
}

void GamePair::Service(Clock::time_point now) {
    if (phase_ == Phase::BetweenGames) return;
    for (int who = 0; who < 2 && phase_ != Phase::BetweenGames; ++who) ReadPlayer(who, now);
    if (phase_ == Phase::BetweenGames) return;
    // The clock is read again because the reads above may have taken time or scheduled a new move.
    if (movePending_ && Clock::now() >= moveDueAt_) {
        movePending_ = false;
        SendMove(Clock::now());
        lastProgress_ = Clock::now();
    }
    // SendMove may have aborted the game when its send failed.
    if (phase_ == Phase::BetweenGames) return;
    if (Clock::now() - lastProgress_ > kStepTimeout) {
        // Outside Choosing and Ending, one record is taken as missing. In those phases each player
        // still without its GameStart or GameOver counts as one. With both results in but a
        // connection still open the sum is 0, which the max below raises to 1.
        std::uint64_t missing = 1;
        if (phase_ == Phase::Choosing) {
            missing = (players_[0].gotGameStart ? 0 : 1) + (players_[1].gotGameStart ? 0 : 1);
        } else if (phase_ == Phase::Ending) {
            missing = (players_[0].gotGameOver ? 0 : 1) + (players_[1].gotGameOver ? 0 : 1);
        }
        Abort("no progress for 5 s", std::max<std::uint64_t>(missing, 1));
    }
}

void GamePair::ReadPlayer(int who, Clock::time_point) {
    Player& player = players_[static_cast<std::size_t>(who)];
    // Drains all that has arrived. Both conditions are tested again after each record, because
    // handling one can end the game and close the sockets.
    while (player.open && phase_ != Phase::BetweenGames) {
        const game::ReceiveStatus status = game::ReceiveRecord(player.socket, player.assembler);
        switch (status.outcome) {
            case game::ReceiveOutcome::WouldBlock:
            case game::ReceiveOutcome::Partial: return;
            case game::ReceiveOutcome::Closed:
            case game::ReceiveOutcome::Failed: OnClosed(who); return;
            case game::ReceiveOutcome::Record:
                ++counters_.recordsChecked;
                // Each record gets its own arrival time, so the relay latency leaves out time
                // spent on records read before it.
                OnRecord(who, game::DecodeGameMessage(status.record), Clock::now());
                break;
        }
    }
}

void GamePair::OnRecord(int who, const game::GameMessage& message, Clock::time_point now) {
    switch (message.type) {
        case game::PlayerList: CheckPlayerList(who, message); break;
        case game::GameStart: OnGameStart(who, message, now); break;
        case game::OpponentMove: OnOpponentMove(who, message, now); break;
        case game::GameOver: OnGameOver(who, message); break;
        default: Wrong(who, "record of type " + std::to_string(message.type) + " from the server"); break;
    }
}

void GamePair::CheckPlayerList(int who, const game::GameMessage& message) {
    Player& player = players_[static_cast<std::size_t>(who)];
    const Player& other = players_[static_cast<std::size_t>(1 - who)];
    std::set<std::string> seen;
    bool listsOther = false;
    bool listsPlayers = false;
    if (!message.playerList.empty()) {
        for (const std::string& alias : game::SplitPlayerList(message.playerList)) {
            // Aliases of other pairs are accepted as long as they have the right form; a second
            // copy of the same alias makes the insert fail and the list wrong.
            if (!IsLoadAlias(alias) || !seen.insert(alias).second) {
                Wrong(who, "player list '" + message.playerList + "'");
                return;
            }
            listsOther = listsOther || alias == other.alias;
            listsPlayers = listsPlayers || alias == other.alias || alias == player.alias;
        }
    }
    // Once a game has started its two players are no longer available.
    if (player.gotGameStart && listsPlayers) {
        Wrong(who, "player list '" + message.playerList + "' names a player in a game");
        return;
    }
    // Only player 0 chooses, and only once its own list shows the opponent.
    if (phase_ == Phase::Registering && who == 0 && listsOther && !player.sawOpponentListed) {
        player.sawOpponentListed = true;
        lastProgress_ = Clock::now();
        // The phase changes before the send, so that a failed send can set it to BetweenGames
        // without being overwritten.
        phase_ = Phase::Choosing;
        Send(0, game::MakeNameMessage(game::ChooseOpponent, other.alias));
    }
}

void GamePair::OnGameStart(int who, const game::GameMessage& message, Clock::time_point now) {
    Player& player = players_[static_cast<std::size_t>(who)];
    const Player& other = players_[static_cast<std::size_t>(1 - who)];
    if (phase_ != Phase::Choosing || player.gotGameStart) {
        Wrong(who, "GameStart out of turn");
        return;
    }
    if (message.name != other.alias || (message.token != 0 && message.token != 1) || message.movesFirst > 1) {
        Wrong(who, "GameStart name=" + message.name + " token=" + std::to_string(message.token));
        return;
    }
    player.gotGameStart = true;
    player.token = message.token;
    player.movesFirst = message.movesFirst == 1;
    lastProgress_ = now;
    // The first GameStart is only stored; the second one to arrive allows the two to be compared.
    if (!other.gotGameStart) return;
    if (player.token == other.token || player.movesFirst == other.movesFirst) {
        Wrong(who, "GameStart tokens or first movers of the two players are not complementary");
        // No record is counted as lost, since both GameStarts did arrive.
        Abort("bad GameStart pair", 0);
        return;
    }
    firstMover_ = players_[0].movesFirst ? 0 : 1;
    phase_ = Phase::Playing;
    ScheduleMove(now);
}

// With firstMover_ 1, player 1 moves at steps 0, 2 and 4 and player 0 at steps 1 and 3. The result
// means nothing while firstMover_ is -1, so callers test the phase first.
int GamePair::Mover() const { return step_ % 2 == 0 ? firstMover_ : 1 - firstMover_; }

void GamePair::ScheduleMove(Clock::time_point now) {
    if (maxThinkMs_ <= 0) {
        SendMove(now);
        return;
    }
    // Drawn in microseconds with both ends included: a maximum of 20 ms gives 0 to 20000.
    std::uniform_int_distribution<int> think(0, maxThinkMs_ * 1000);
    moveDueAt_ = now + std::chrono::microseconds(think(random_));
    movePending_ = true;
}

void GamePair::SendMove(Clock::time_point now) {
    const int cell = winScript_ ? kWinMoves[step_] : kDrawMoves[step_];
    // Taken before the send, so the latency includes the send call itself.
    moveSentAt_ = now;
    Send(Mover(), game::MakeCellMessage(game::Move, cell));
}

void GamePair::OnOpponentMove(int who, const game::GameMessage& message, Clock::time_point now) {
    const std::size_t moves = winScript_ ? kWinMoves.size() : kDrawMoves.size();
    // step_ still names the move in flight, so only the player who did not make it may receive it.
    if (phase_ != Phase::Playing || who == Mover()) {
        Wrong(who, "OpponentMove out of turn");
        return;
    }
    const int expected = winScript_ ? kWinMoves[step_] : kDrawMoves[step_];
    // A different cell means the board no longer follows the script, so the game cannot go on.
    if (message.cell != expected) {
        Wrong(who, "OpponentMove cell " + std::to_string(message.cell) + ", expected " + std::to_string(expected));
        Abort("wrong cell", 0);
        return;
    }
    counters_.relayMs.push_back(Milliseconds(now - moveSentAt_));
    lastProgress_ = now;
    // Passes the turn: the player who has just received the move is now Mover().
    ++step_;
    if (step_ == moves) {
        phase_ = Phase::Ending;
        FinishIfDone();
        return;
    }
    ScheduleMove(Clock::now());
}

game::GameResult GamePair::ExpectedResult(int who) const {
    if (!winScript_) return game::Draw;
    // The win script has five moves, so the first mover also makes the last one and wins.
    return who == firstMover_ ? game::Won : game::Lost;
}

void GamePair::OnGameOver(int who, const game::GameMessage& message) {
    Player& player = players_[static_cast<std::size_t>(who)];
    const std::size_t moves = winScript_ ? kWinMoves.size() : kDrawMoves.size();
    // The last mover may read its result before the opponent has read the last move.
    const bool lastMoveSent =
        phase_ == Phase::Ending || (phase_ == Phase::Playing && step_ + 1 == moves && who == Mover());
    if (!lastMoveSent || player.gotGameOver) {
        Wrong(who, "GameOver before the last move");
        Abort("early GameOver", 0);
        return;
    }
    // A wrong result is counted, but the game still runs to its end.
    if (message.result != ExpectedResult(who)) {
        Wrong(who, "GameOver result " + std::to_string(message.result) + ", expected " +
                       std::to_string(ExpectedResult(who)));
    }
    player.gotGameOver = true;
    lastProgress_ = Clock::now();
    FinishIfDone();
}

void GamePair::OnClosed(int who) {
    Player& player = players_[static_cast<std::size_t>(who)];
    player.socket.Close();
    player.open = false;
    player.closedByServer = true;
    // Reached for a failed receive as well as for a close. The one record counted as lost is the
    // GameOver that did not come.
    if (!player.gotGameOver) {
        counters_.Fault(Name(who) + ": connection closed before GameOver");
        Abort("closed early", 1);
        return;
    }
    FinishIfDone();
}

void GamePair::FinishIfDone() {
    // Called after the last relayed move, each GameOver and each close, because these can
    // interleave between the two connections; the game completes only when both players have a
    // result and a closed connection.
    if (phase_ != Phase::Ending) return;
    for (const Player& player : players_) {
        if (!player.gotGameOver || !player.closedByServer) return;
    }
    ++counters_.gamesCompleted;
    // inWindow_ was fixed in BeginGame, so a game counts by when it began, not by when it ended.
    if (inWindow_) ++counters_.gamesCompletedInWindow;
    CloseBoth();
    phase_ = Phase::BetweenGames;
}

void GamePair::Send(int who, const game::GameMessage& message) {
    Player& player = players_[static_cast<std::size_t>(who)];
    const game::GameRecord record = game::EncodeGameMessage(message);
    const shell::IoResult io = player.socket.Send(record);
    // One record on a quiet connection always fits the socket buffer whole.
    if (!io.Ok() || static_cast<std::size_t>(io.bytes) != record.size()) {
        counters_.Fault(Name(who) + ": send failed" +
                        (io.Ok() ? ", " + std::to_string(io.bytes) + " bytes taken"
                                 : ": error " + shell::SocketErrorText(io.error)));
        // May end the game, so callers must not assume it is still running after Send returns.
        Abort("send failed", 0);
    }
}

void GamePair::Wrong(int who, const std::string& what) {
    // Only counts and logs; whether the game goes on is left to the caller.
    ++counters_.recordsWrong;
    counters_.Fault(Name(who) + ": " + what);
}

void GamePair::Abort(const std::string& why, std::uint64_t lostRecords) {
    // Keeps a game that has already ended from being counted as aborted a second time.
    if (phase_ == Phase::BetweenGames) return;
    counters_.recordsLost += lostRecords;
    ++counters_.gamesAborted;
    counters_.Fault("pair " + std::to_string(index_) + " game " + std::to_string(gameNumber_) + " aborted: " + why);
    CloseBoth();
    phase_ = Phase::BetweenGames;
}

void GamePair::CloseBoth() {
    // Can be called with one, both or no sockets open; phase_ is left to the caller.
    for (Player& player : players_) {
        if (player.open) {
            // A peer that reset already makes the shutdown fail; the socket is closed either way.
            static_cast<void>(player.socket.Shutdown());
            player.socket.Close();
        }
        player.open = false;
    }
}

}  // namespace load
