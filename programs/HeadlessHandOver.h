#pragma once
// How a window program runs without its window: it does not, it hands over to its daemon. The
// daemon is the Qt-free executable of the same logic installed beside it; exec(2) replaces the
// window program before any Qt object exists, so what runs with --headless links no Qt, X or GL
// library of its own and answers exactly as the daemon does.

#include <string_view>

namespace programs {

// Runs the executable `daemon` from the folder this process was started from in its place,
// with `program` as its argv[0] (which tells the daemon to answer as `program` does) and the
// arguments after argv[0] unchanged. Returns only when it cannot: one line on standard error,
// and the status of a start that cannot go on.
int HandOverToDaemon(std::string_view program, std::string_view daemon, int argc, char** argv);

}  // namespace programs
