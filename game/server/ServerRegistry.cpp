// The player and game half of ServerCore: aliases, the player list, pairing, moves, win and draw.
#include <string>
#include <vector>

#include "game/protocol/AliasMatch.h"
#include "game/protocol/PlayerListText.h"
#include "game/server/ServerCore.h"
#include "game/server/ServerEventText.h"

namespace game::server {
namespace {

// The eight lines of the board; the two diagonals through the centre come first.
constexpr int kDiagonals[2][3] = {{0, 4, 8}, {2, 4, 6}};
constexpr int kRowsAndColumns[6][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}};
constexpr int kCentreCell = 4;

}  // namespace

int ServerCore::GameCount() const {
    int count = 0;
    for (const GameSlot& game : games_) count += game.inUse ? 1 : 0;
    return count;
}

std::optional<int> ServerCore::FindAlias(std::string_view name) const {
    for (int slot = 0; slot < kMaxConnections; ++slot) {
        const ConnectionSlot& connection = Connection(slot);
        if (connection.inUse && connection.admitted && AliasesMatch(connection.alias, name)) return slot;
    }
    return std::nullopt;
}

std::optional<int> ServerCore::GameOf(int slot) const {
    for (int game = 0; game < kMaxGames; ++game) {
        const GameSlot& entry = Game(game);
        if (entry.inUse && (entry.playerA == slot || entry.playerB == slot)) return game;
    }
    return std::nullopt;
}

std::optional<int> ServerCore::OpponentOf(int slot) const {
    const std::optional<int> game = GameOf(slot);
    if (!game) return std::nullopt;
    const GameSlot& entry = Game(*game);
    return entry.playerA == slot ? entry.playerB : entry.playerA;
}

int ServerCore::TokenOf(int game, int slot) const {
    const GameSlot& entry = Game(game);
    const bool lower = (slot == entry.playerA && entry.playerA < entry.playerB) ||
                       (slot == entry.playerB && entry.playerB < entry.playerA);
    return lower ? 0 : 1;
}

void ServerCore::BroadcastPlayerList() {
    std::vector<std::string_view> available;
    for (int slot = 0; slot < kMaxConnections; ++slot) {
        const ConnectionSlot& connection = Connection(slot);
        // An alias with a comma would read as several players, none of whom could be chosen.
        if (connection.inUse && !GameOf(slot) && !connection.alias.empty() && FitsPlayerList(connection.alias)) {
            available.push_back(connection.alias);
        }
    }
    const GameRecord record = EncodeGameMessage(MakePlayerList(JoinPlayerList(available)));
    // A send below may close connections; each slot is looked at when it is reached.
    for (int slot = 0; slot < kMaxConnections; ++slot) SendToClient(slot, record);
}

void ServerCore::HandleRegisterAlias(int slot, const GameMessage& message) {
    view_.AppendEvent(AliasRegisteredLine(message.name));
    SlotAt(slot).alias = CutAlias(message.name);
    if (!FitsPlayerList(message.name)) view_.AppendEvent(AliasNotListedLine(message.name));
    BroadcastPlayerList();
}

void ServerCore::HandleChooseOpponent(int slot, const GameMessage& message) {
    if (CreateGame(slot, message.name)) {
        // An empty line follows every "created" line.
        view_.AppendEvent("");
    } else {
        view_.AppendEvent(ChooseOpponentFailedLine(message.name));
    }
}

bool ServerCore::CreateGame(int chooser, std::string_view wanted) {
    if (GameOf(chooser)) return false;
    const std::optional<int> opponent = FindAlias(wanted);
    // A client naming itself would be paired with itself and get both GameStart records.
    if (!opponent || *opponent == chooser || GameOf(*opponent)) return false;
    std::optional<int> game;
    for (int g = 0; g < kMaxGames && !game; ++g) {
        if (!Game(g).inUse) game = g;
    }
    if (!game) return false;

    GameSlot& entry = GameAt(*game);
    entry.playerA = chooser;
    entry.playerB = *opponent;
    entry.inUse = true;
    view_.ShowGameCount(GameCount());
    const bool chooserFirst = ChooserMovesFirst(draw_());
    entry.cells.fill(kEmptyCell);
    // Copied now: a send that fails below may close a player and empty its alias.
    const std::string chooserAlias = Connection(chooser).alias;
    const std::string opponentAlias = Connection(*opponent).alias;
    const int chooserToken = TokenOf(*game, chooser);
    const int opponentToken = TokenOf(*game, *opponent);

    BroadcastPlayerList();
    SendToClient(chooser, EncodeGameMessage(MakeGameStart(opponentAlias, chooserToken, chooserFirst)));
    SendToClient(*opponent, EncodeGameMessage(MakeGameStart(chooserAlias, opponentToken, !chooserFirst)));
    view_.AppendEvent(GameCreatedLine(chooserAlias, opponentAlias));
    return true;
}

void ServerCore::HandleMove(int slot, const GameMessage& message) {
    // The move is relayed before the cell is looked at.
    if (const std::optional<int> opponent = OpponentOf(slot)) {
        SendToClient(*opponent, EncodeGameMessage(MakeCellMessage(OpponentMove, message.cell)));
        // A relay that lost the opponent has ended the game and closed this client too.
        if (!Connection(slot).inUse) return;
    } else {
        view_.AppendEvent(OpponentNotFoundLine(slot));
    }
    const std::optional<int> game = GameOf(slot);
    if (!game) {
        view_.AppendEvent(GameNotFoundLine(slot));
        return;
    }
    SetCell(*game, message.cell, TokenOf(*game, slot));
    if (!CheckWin(slot)) CheckDraw(slot);
}

void ServerCore::SetCell(int game, int cell, int token) {
    if ((token == 0 || token == 1) && game >= 0 && game < kMaxGames && cell >= 0 && cell < kBoardCells) {
        GameAt(game).cells[static_cast<std::size_t>(cell)] = token;
        return;
    }
    view_.AppendEvent(CouldNotSetCellLine(cell, game));
}

bool ServerCore::HasLine(int game, int token) const {
    const auto& cells = Game(game).cells;
    const auto filled = [&](const int(&line)[3]) {
        return cells[static_cast<std::size_t>(line[0])] == token && cells[static_cast<std::size_t>(line[1])] == token &&
               cells[static_cast<std::size_t>(line[2])] == token;
    };
    if (cells[kCentreCell] == token) {
        for (const auto& line : kDiagonals) {
            if (filled(line)) return true;
        }
    }
    for (const auto& line : kRowsAndColumns) {
        if (filled(line)) return true;
    }
    return false;
}

bool ServerCore::CheckWin(int slot) {
    const std::optional<int> game = GameOf(slot);
    if (!game || !HasLine(*game, TokenOf(*game, slot))) return false;
    SendToClient(slot, EncodeGameMessage(MakeGameOver(Won)));
    // After a failed send the game may be over already; then there is nobody left to tell.
    if (const std::optional<int> opponent = OpponentOf(slot)) {
        SendToClient(*opponent, EncodeGameMessage(MakeGameOver(Lost)));
    }
    EndGame(*game);
    return true;
}

void ServerCore::CheckDraw(int slot) {
    const std::optional<int> game = GameOf(slot);
    if (!game) return;
    for (const std::int32_t cell : Game(*game).cells) {
        if (cell == kEmptyCell) return;
    }
    const GameRecord draw = EncodeGameMessage(MakeGameOver(Draw));
    SendToClient(slot, draw);
    if (const std::optional<int> opponent = OpponentOf(slot)) SendToClient(*opponent, draw);
    EndGame(*game);
}

void ServerCore::EndGame(int game) {
    GameSlot& entry = GameAt(game);
    if (!entry.inUse) return;
    // The game stays in use while player A is closed, so the list sent then leaves out player B.
    // A send inside a close can lose player B and end this game from within; it is not ended
    // twice.
    const int playerA = entry.playerA;
    const int playerB = entry.playerB;
    CloseConnection(playerA);
    if (!entry.inUse) return;
    CloseConnection(playerB);
    if (!entry.inUse) return;
    entry.inUse = false;
    view_.ShowGameCount(GameCount());
}

void ServerCore::DropClient(int slot) {
    if (const std::optional<int> game = GameOf(slot)) {
        EndGame(*game);
    } else {
        CloseConnection(slot);
    }
}

void ServerCore::HandleDisconnect(int slot) {
    view_.AppendEvent(ClientDisconnectedLine(Connection(slot).alias));
    DropClient(slot);
}

}  // namespace game::server
