// Kestrune: the name lookup tool.

#include <memory>

#include "lookup/KestruneDlg.h"
#include "shell/DialogApplication.h"

class CKestruneApp final : public shell::DialogApplication {
public:
    CKestruneApp() : shell::DialogApplication("Kestrune") {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<lookup::CKestruneDlg>();
    }
};

int main(int argc, char** argv) { return CKestruneApp().Run(argc, argv); }
