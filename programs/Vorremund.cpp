// Vorremund: one node of the election group.

#include <memory>

#include "election/VorremundDlg.h"
#include "programs/HeadlessHandOver.h"
#include "programs/VorremundSyntax.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

class CVorremundApp final : public shell::DialogApplication {
public:
    CVorremundApp() : DialogApplication(programs::kVorremundSyntax.program) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<election::CVorremundDlg>();
    }
};

int main(int argc, char** argv) {
    CVorremundApp application;
    // --headless is vorremund-node's to read; Vorremund only sees that it was asked for.
    return shell::ProgramMain(programs::kVorremundSyntax, application, argc, argv, [argc, argv](const auto&) {
        return programs::HandOverToDaemon(programs::kVorremundSyntax.program, programs::kVorremundNodeProgram, argc,
                                          argv);
    });
}
