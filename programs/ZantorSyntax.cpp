/*
 * Defines the constant data behind the command lines of Zantor's launcher, window program and
 * server daemon. The launcher and the window program show the same description, and the launcher
 * and the daemon take the same option table, so --port means the same before and after a
 * hand-over. DaemonMain is given the daemon's syntax and the launcher's, and RunServer works with
 * whichever one it is handed.
 */
#include "programs/ZantorSyntax.h"

#include <array>

#include "game/server/HeadlessServer.h"
#include "shell/cli/KeyOptions.h"

namespace programs {
namespace {

// The two limits belong together: ten clients, two to a game, make at most five games. The port
// rule by example: a server on 9000 is still registered as 8000, so clients that ask the Directory
// Service are sent to 8000.
constexpr std::string_view kZantorDescription =
    "The noughts and crosses game server. Its window, \"Network Game 'Noughts and Crosses'\n"
    "SERVER\", shows the computer's address and the port; \"Enable Server\" listens there for up\n"
    "to ten Quillet clients, pairs players into games (at most five at a time), relays and checks\n"
    "the moves, and registers with the Directory Service at once and every 10 s. Every step is a\n"
    "line of its event list. The window needs a display.\n"
    "\n"
    "ports: TCP 8000 (or the port typed in), on the computer's first IPv4 address; the REGISTER\n"
    "broadcast to UDP 8008, which names port 8000 whatever port the server listens on, so\n"
    "clients that ask the Directory Service find it only on 8000.\n"
    "\n"
    "With --headless it runs the same server without a window and without a display, as a\n"
    "dedicated server: it listens at once on the --port (8000 by default), registers at once and\n"
    "every 10 s, and writes each event line to standard output as it happens; an error that the\n"
    "window shows in a box is one line on standard error and status 1. SIGTERM or SIGINT shuts\n"
    "every connection down and ends it with status 0. What runs then is zantor-server, the same\n"
    "server built without Qt, which Zantor starts in its place.\n"
    "\n"
    "See man Zantor.\n";

constexpr std::string_view kZantorServerDescription =
    "The noughts and crosses game server without a window, built without Qt: what\n"
    "\"Zantor --headless\" runs, and what zantor.service starts. It listens at once on the --port\n"
    "(8000 by default) for up to ten Quillet clients, pairs players into games (at most five at a\n"
    "time), relays and checks the moves, registers with the Directory Service at once and every\n"
    "10 s, and writes each event line to standard output as it happens; an error is one line on\n"
    "standard error and status 1. SIGTERM or SIGINT shuts every connection down and ends it with\n"
    "status 0.\n"
    "\n"
    "ports: TCP 8000 (or --port), on the computer's first IPv4 address; the REGISTER broadcast to\n"
    "UDP 8008, which names port 8000 whatever --port says.\n"
    "\n"
    "See man zantor-server.\n";

// RunServer's error message spells out the range 1 to 65535 again, so change both together. The
// array size is fixed by hand: raising it without adding a row would leave an empty option.
constexpr std::array<shell::HeadlessOption, 1> kOptions{{
    {game::server::kPortOption, "N", "the TCP port to listen on, 1 to 65535 (default 8000; REGISTER names 8000)"},
}};

}  // namespace

const shell::CommandLineSyntax kZantorSyntax{.program = "Zantor",
                                             .description = kZantorDescription,
                                             .headless = true,
                                             .headlessOptions = kOptions,
                                             .commonOptions = shell::kKeyOptions};

// Leaves out headless and its options, which the launcher has dealt with before this program
// starts.
const shell::CommandLineSyntax kZantorWindowSyntax{
    .program = "Zantor", .description = kZantorDescription, .commonOptions = shell::kKeyOptions};

// Being windowless makes RunServer pass false to StartProgramKey, so the user's key file counts
// only under the launcher's syntax.
const shell::CommandLineSyntax kZantorServerSyntax{.program = kZantorServerProgram,
                                                   .description = kZantorServerDescription,
                                                   .windowless = true,
                                                   .headlessOptions = kOptions,
                                                   .commonOptions = shell::kKeyOptions};

}  // namespace programs
