#include "programs/VorremundSyntax.h"

#include <array>

#include "election/HeadlessNode.h"

namespace programs {
namespace {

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
    "name as its one argument and the state before in VORREMUND_OLD_STATE (empty at the start);\n"
    "the node does not wait for it and reports its exit status as one line. SIGTERM or SIGINT\n"
    "ends it with status 0. What runs then is vorremund-node, the same node built without Qt,\n"
    "which Vorremund starts in its place.\n"
    "\n"
    "See man Vorremund.\n";

constexpr std::string_view kVorremundNodeDescription =
    "One node of an election group without a window, built without Qt: what \"Vorremund\n"
    "--headless\" runs, and what vorremund.service starts. One node per host; the nodes agree on\n"
    "a single Master (a Bully variant: the higher IPv4 address prevails). Each event line goes to\n"
    "standard output as it happens, with a line \"state: Slave\", \"state: Candidate\" or\n"
    "\"state: Master\" for the state it starts in and each change; an error is one line on\n"
    "standard error. With --on-state, COMMAND (a program, started without a shell) runs at each\n"
    "of those states with the state's name as its one argument and the state before in\n"
    "VORREMUND_OLD_STATE (empty at the start); the node does not wait for it and reports its exit\n"
    "status as one line. SIGTERM or SIGINT ends it with status 0.\n"
    "\n"
    "ports: UDP 8005, received on every address and broadcast to 255.255.255.255.\n"
    "\n"
    "See man vorremund-node.\n";

constexpr std::array<shell::HeadlessOption, 1> kOptions{{
    {election::kOnStateOption, "COMMAND", "the program to start at each state (see above)"},
}};

}  // namespace

const shell::CommandLineSyntax kVorremundSyntax{
    .program = "Vorremund", .description = kVorremundDescription, .headless = true, .headlessOptions = kOptions};

const shell::CommandLineSyntax kVorremundWindowSyntax{.program = "Vorremund", .description = kVorremundDescription};

const shell::CommandLineSyntax kVorremundNodeSyntax{.program = kVorremundNodeProgram,
                                                    .description = kVorremundNodeDescription,
                                                    .windowless = true,
                                                    .headlessOptions = kOptions};

}  // namespace programs
