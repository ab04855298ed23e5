/*
 * Draws numbers from one engine, seeded at construction, so successive calls continue the same
 * sequence.
 */
#include "game/server/FirstMoveDraw.h"

#include <ctime>

namespace game::server {

TimeSeededDraw::TimeSeededDraw() : engine_(static_cast<std::minstd_rand::result_type>(std::time(nullptr))) {}

int TimeSeededDraw::operator()() { return std::uniform_int_distribution<int>(0, kLargestDrawnNumber)(engine_); }

}  // namespace game::server
