// Vorremund's window program, which the Vorremund launcher starts for the window.

#include <iostream>
#include <memory>
#include <utility>

#include "election/window/VorremundDlg.h"
#include "programs/VorremundSyntax.h"
#include "shell/auth/KeyStart.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

class CVorremundApp final : public shell::DialogApplication {
public:
    explicit CVorremundApp(const shell::auth::KeyPolicy& key)
        : shell::DialogApplication(programs::kVorremundWindowSyntax.program), key_(key) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        election::ElectionEnvironment environment;
        environment.key = &key_;
        return std::make_unique<election::CVorremundDlg>(std::move(environment));
    }

private:
    const shell::auth::KeyPolicy& key_;
};

int main(int argc, char** argv) {
    // Loaded once, before the window opens: --key-file, else the user's key file when it exists.
    shell::auth::KeyPolicy key;
    CVorremundApp application(key);
    return shell::ProgramMain(
        programs::kVorremundWindowSyntax, application, argc, argv, {}, [&key](const shell::ParsedCommandLine& parsed) {
            return shell::auth::StartProgramKey(programs::kVorremundWindowSyntax, parsed, true, key, std::cerr);
        });
}
