// Vorremund: one node of the election group.

#include <memory>

#include "election/VorremundDlg.h"
#include "shell/DialogApplication.h"

class CVorremundApp final : public shell::DialogApplication {
public:
    CVorremundApp() : DialogApplication("Vorremund") {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<election::CVorremundDlg>();
    }
};

int main(int argc, char** argv) { return CVorremundApp().Run(argc, argv); }
