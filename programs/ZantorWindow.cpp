// Zantor's window program, which the Zantor launcher starts for the window.

#include <memory>

#include "game/server/ZantorDlg.h"
#include "programs/ZantorSyntax.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

class CZantorApp final : public shell::DialogApplication {
public:
    CZantorApp() : shell::DialogApplication(programs::kZantorWindowSyntax.program) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<game::server::CZantorDlg>();
    }
};

int main(int argc, char** argv) {
    CZantorApp application;
    return shell::ProgramMain(programs::kZantorWindowSyntax, application, argc, argv);
}
