// Quillet, the networked noughts and crosses client.

#include <memory>

#include "game/client/QuilletWindow.h"
#include "shell/DialogApplication.h"

class CQuilletApp final : public shell::DialogApplication {
public:
    CQuilletApp() : DialogApplication("Quillet") {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<game::client::QuilletWindow>();
    }
};

int main(int argc, char** argv) { return CQuilletApp().Run(argc, argv); }
