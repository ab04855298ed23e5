// Kestrune: the name lookup tool.

#include <memory>
#include <string_view>

#include "lookup/KestruneDlg.h"
#include "shell/frame/DialogApplication.h"
#include "shell/frame/ProgramMain.h"

namespace {

constexpr std::string_view kDescription =
    "The name lookup tool. Its window, \"Kestrune\", shows how the host-name resolver answers for\n"
    "the computer's own name (official name, address family, every IPv4 address) and resolves a\n"
    "typed domain name to its first IPv4 address, or says in words why the resolver failed.\n"
    "It needs a display.\n"
    "\n"
    "ports: none of its own; the resolver may ask the name servers in /etc/resolv.conf.\n"
    "\n"
    "See man Kestrune.\n";

// The program name is given once here; the application object takes it from this constant too.
constexpr shell::CommandLineSyntax kSyntax{.program = "Kestrune", .description = kDescription};

}  // namespace

class CKestruneApp final : public shell::DialogApplication {
public:
    CKestruneApp() : shell::DialogApplication(kSyntax.program) {}

protected:
    // The default constructor makes the window use its own system resolver. The caller receives
    // ownership of the window.
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<lookup::CKestruneDlg>();
    }
};

int main(int argc, char** argv) {
    // Building the application creates no window yet; that waits until CreateMainWindow is called,
    // so ProgramMain receives the command line while no dialog exists.
    CKestruneApp application;
    return shell::ProgramMain(kSyntax, application, argc, argv);
}
