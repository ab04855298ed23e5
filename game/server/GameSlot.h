#pragma once
// One entry of the server's game table: two connection numbers and the board.

#include <array>
#include <cstdint>

#include "game/protocol/GameMessage.h"

namespace game::server {

inline constexpr std::int32_t kEmptyCell = -1;

struct GameSlot {
    std::int32_t playerA = 0;  // the connection that sent ChooseOpponent
    std::int32_t playerB = 0;  // the connection that was chosen
    bool inUse = false;
    std::array<std::int32_t, kBoardCells> cells{};  // kEmptyCell, or the token that marked it
};

}  // namespace game::server
