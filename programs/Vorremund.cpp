// Vorremund, as started: the launcher that opens the window program or hands over to vorremund-node.

#include "programs/VorremundSyntax.h"
#include "programs/WindowLauncher.h"

int main(int argc, char** argv) {
    return programs::LaunchProgram(programs::kVorremundSyntax, {programs::kVorremundNodeProgram, "Vorremund"}, argc,
                                   argv);
}
