// Zantor's window program, which the Zantor launcher starts for the window.

#include <iostream>
#include <memory>
#include <utility>

#include "game/server/ZantorDlg.h"
#include "programs/ZantorSyntax.h"
#include "shell/auth/KeyStart.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

class CZantorApp final : public shell::DialogApplication {
public:
    explicit CZantorApp(const shell::auth::KeyPolicy& key)
        : shell::DialogApplication(programs::kZantorWindowSyntax.program), key_(key) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        game::server::ServerEnvironment environment;
        environment.key = &key_;
        return std::make_unique<game::server::CZantorDlg>(std::move(environment));
    }

private:
    const shell::auth::KeyPolicy& key_;
};

int main(int argc, char** argv) {
    // Loaded once, before the window opens: --key-file, else the user's key file when it exists.
    shell::auth::KeyPolicy key;
    CZantorApp application(key);
    return shell::ProgramMain(
        programs::kZantorWindowSyntax, application, argc, argv, {}, [&key](const shell::ParsedCommandLine& parsed) {
            return shell::auth::StartProgramKey(programs::kZantorWindowSyntax, parsed, true, key, std::cerr);
        });
}
