// Zantor: the noughts and crosses game server.

#include <memory>

#include "game/server/ZantorDlg.h"
#include "programs/HeadlessHandOver.h"
#include "programs/ZantorSyntax.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

class CZantorApp final : public shell::DialogApplication {
public:
    CZantorApp() : shell::DialogApplication(programs::kZantorSyntax.program) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<game::server::CZantorDlg>();
    }
};

int main(int argc, char** argv) {
    CZantorApp application;
    // --headless is zantor-server's to read; Zantor only sees that it was asked for.
    return shell::ProgramMain(programs::kZantorSyntax, application, argc, argv, [argc, argv](const auto&) {
        return programs::HandOverToDaemon(programs::kZantorSyntax.program, programs::kZantorServerProgram, argc, argv);
    });
}
