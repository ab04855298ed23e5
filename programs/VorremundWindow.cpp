// Vorremund's window program, which the Vorremund launcher starts for the window.

#include <memory>

#include "election/window/VorremundDlg.h"
#include "programs/VorremundSyntax.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

class CVorremundApp final : public shell::DialogApplication {
public:
    CVorremundApp() : DialogApplication(programs::kVorremundWindowSyntax.program) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<election::CVorremundDlg>();
    }
};

int main(int argc, char** argv) {
    CVorremundApp application;
    return shell::ProgramMain(programs::kVorremundWindowSyntax, application, argc, argv);
}
