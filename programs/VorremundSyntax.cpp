/*
 * Defines the constant data behind Vorremund's three command lines; nothing is computed here. The
 * launcher and the window program share a name and a description, while the node has its own. The
 * launcher and the node share one option table, so a headless command line that the launcher
 * accepts names the same options when the daemon parses it again after the hand-over. The headless
 * and windowless flags tell the three apart.
 */
#include "programs/VorremundSyntax.h"

#include <array>

#include "election/daemon/HeadlessNode.h"
#include "shell/cli/KeyOptions.h"

namespace programs {
namespace {

// Used by the launcher and by the window program, so the headless part stands in the window
// program's text too. An example of the waiting rule: if the node goes from Slave to Candidate to
// Master while the Slave command runs, the next command gets Master, with Slave as the old state,
// and Candidate is listed as skipped. Had the node returned to Slave, none would start.
constexpr std::string_view kVorremundDescription =
    "One node of an election group, one node per host, that agrees on a single Master (a Bully\n"
    "variant: the higher IPv4 address prevails). Its window, \"Vorremund (instance of)\", shows\n"
    "the node's state (Slave, Candidate or Master) and a line for every step. The window needs a\n"
    "display.\n"
    "\n"
    "ports: UDP 8005, received on every address and broadcast to 255.255.255.255.\n"
    "\n"
    "With --headless it runs the same node without a window and without a display, as a daemon:\n"
    "each event line goes to standard output as it happens, with a line \"state: Slave\",\n"
    "\"state: Candidate\" or \"state: Master\" for the state it starts in and each change; an\n"
    "error that the window shows in a box is one line on standard error. With --on-state,\n"
    "COMMAND (a program, started without a shell) runs at each of those states with the state's\n"
    "name as its one argument and the state given to the command before in VORREMUND_OLD_STATE\n"
    "(empty for the first). One runs at a time: a change while it runs waits, and when it ends\n"
    "the next starts with the node's state then, if that differs; the states passed over are\n"
    "listed on one line \"on-state skipped: ...\". The node never waits for the command and\n"
    "reports each end as one line; one that runs longer than --on-state-timeout (default 30 s,\n"
    "0 never) gets SIGTERM, and SIGKILL 5 s later. SIGTERM or SIGINT ends it with status 0; a\n"
    "failure, an event line that cannot be written included, with status 1. What runs then is\n"
    "vorremund-node, the same node built without Qt, which Vorremund starts in its place.\n"
    "\n"
    "See man Vorremund.\n";

// Belongs to the daemon's own syntax; after a hand-over it answers with the launcher's. The
// --on-state rules are written out in both texts, so a change to them must be made twice.
constexpr std::string_view kVorremundNodeDescription =
    "One node of an election group without a window, built without Qt: what \"Vorremund\n"
    "--headless\" runs, and what vorremund.service starts. One node per host; the nodes agree on\n"
    "a single Master (a Bully variant: the higher IPv4 address prevails). Each event line goes to\n"
    "standard output as it happens, with a line \"state: Slave\", \"state: Candidate\" or\n"
    "\"state: Master\" for the state it starts in and each change; an error is one line on\n"
    "standard error. With --on-state, COMMAND (a program, started without a shell) runs at each\n"
    "of those states with the state's name as its one argument and the state given to the\n"
    "command before in VORREMUND_OLD_STATE (empty for the first). One runs at a time: a change\n"
    "while it runs waits, and when it ends the next starts with the node's state then, if that\n"
    "differs; the states passed over are listed on one line \"on-state skipped: ...\". The node\n"
    "never waits for the command and reports each end as one line; one that runs longer than\n"
    "--on-state-timeout (default 30 s, 0 never) gets SIGTERM, and SIGKILL 5 s later. SIGTERM or\n"
    "SIGINT ends it with status 0; a failure, an event line that cannot be written included,\n"
    "with status 1.\n"
    "\n"
    "ports: UDP 8005, received on every address and broadcast to 255.255.255.255.\n"
    "\n"
    "See man vorremund-node.\n";

// RunNode looks the values up by these same name constants. The limit 86400 and the default 30 are
// plain text here, while its error message takes the limit from kMaxOnStateTimeoutSeconds, so keep
// them in step.
constexpr std::array<shell::HeadlessOption, 2> kOptions{{
    {election::kOnStateOption, "COMMAND", "the program to start at each state (see above)"},
    {election::kOnStateTimeoutOption, "SECONDS", "how long it may run, 0 to 86400, 0 for ever (default 30)"},
}};

}  // namespace

// A namespace-scope const is normally private to its file; the extern declaration in the included
// header is what lets the executables link to it.
const shell::CommandLineSyntax kVorremundSyntax{.program = "Vorremund",
                                                .description = kVorremundDescription,
                                                .headless = true,
                                                .headlessOptions = kOptions,
                                                .commonOptions = shell::kKeyOptions};

const shell::CommandLineSyntax kVorremundWindowSyntax{
    .program = "Vorremund", .description = kVorremundDescription, .commonOptions = shell::kKeyOptions};

// RunNode passes !windowless to StartProgramKey, so under this syntax the user's key file is not
// taken, while under kVorremundSyntax it is.
const shell::CommandLineSyntax kVorremundNodeSyntax{.program = kVorremundNodeProgram,
                                                    .description = kVorremundNodeDescription,
                                                    .windowless = true,
                                                    .headlessOptions = kOptions,
                                                    .commonOptions = shell::kKeyOptions};

}  // namespace programs
