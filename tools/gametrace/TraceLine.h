#pragma once
// The line game-trace prints for one record, which the end-to-end scripts read back
// (scripts/lib/game_play.sh): the two endpoints, the type's name and the fields that type uses.
//   10.77.0.12:8000 > 10.77.0.13:40122 GameOver result=1

#include <string>

#include "tools/gametrace/StreamReassembler.h"

namespace gametrace {

std::string TraceLine(const TracedRecord& record);

}  // namespace gametrace
