// Vorremund: one node of the election group.

#include <memory>
#include <string_view>

#include "election/VorremundDlg.h"
#include "shell/DialogApplication.h"
#include "shell/ProgramMain.h"

namespace {

constexpr std::string_view kDescription =
    "One node of an election group, one node per host, that agrees on a single Master (a Bully\n"
    "variant: the higher IPv4 address prevails). Its window, \"Vorremund (instance of)\", shows\n"
    "the node's state (Slave, Candidate or Master) and a line for every step. The window needs a\n"
    "display.\n"
    "\n"
    "ports: UDP 8005, received on every address and broadcast to 255.255.255.255.\n"
    "\n"
    "See man Vorremund.\n";

constexpr shell::CommandLineSyntax kSyntax{.program = "Vorremund", .description = kDescription};

}  // namespace

class CVorremundApp final : public shell::DialogApplication {
public:
    CVorremundApp() : DialogApplication(kSyntax.program) {}

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<election::CVorremundDlg>();
    }
};

int main(int argc, char** argv) {
    CVorremundApp application;
    return shell::ProgramMain(kSyntax, application, argc, argv);
}
