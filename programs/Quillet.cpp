// Quillet, the networked noughts and crosses client.

#include <memory>

#include "game/client/QuilletDlg.h"
#include "shell/DialogApplication.h"

class CQuilletApp final : public shell::DialogApplication {
public:
    CQuilletApp() : DialogApplication("Quillet") {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<game::client::QuilletDlg>();
    }
};

int main(int argc, char** argv) { return CQuilletApp().Run(argc, argv); }
