#pragma once
// Who moves first in a new game: one number from 0 to 32767 is drawn per game, and the player who
// chose the opponent moves first when that number modulo 1000 is 500 or more.

#include <functional>
#include <random>

namespace game::server {

inline constexpr int kLargestDrawnNumber = 32767;

// Draws one number from 0 to kLargestDrawnNumber.
using NumberDraw = std::function<int()>;

inline bool ChooserMovesFirst(int drawn) { return drawn % 1000 >= 500; }

// The server's own draw, seeded from the time (in seconds) when it is made.
class TimeSeededDraw {
public:
    TimeSeededDraw();
    int operator()();

private:
    std::minstd_rand engine_;
};

}  // namespace game::server
