// Zantor: the noughts and crosses game server.

#include <memory>

#include "game/server/ZantorDlg.h"
#include "shell/DialogApplication.h"

class CZantorApp final : public shell::DialogApplication {
public:
    CZantorApp() : shell::DialogApplication("Zantor") {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<game::server::CZantorDlg>();
    }
};

int main(int argc, char** argv) { return CZantorApp().Run(argc, argv); }
