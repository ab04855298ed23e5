// Zantor, as started: the launcher that opens the window program or hands over to zantor-server.

#include "programs/WindowLauncher.h"
#include "programs/ZantorSyntax.h"

int main(int argc, char** argv) {
    return programs::LaunchProgram(programs::kZantorSyntax, {programs::kZantorServerProgram, "Zantor"}, argc, argv);
}
