#include "shell/DialogApplication.h"

#include <string>

#include <QApplication>

#include "shell/DialogWidgets.h"
#include "shell/Socket.h"

namespace shell {

int DialogApplication::Run(int argc, char** argv) {
    // QApplication keeps a reference to argc for its whole life, which ends with this call.
    QApplication application(argc, argv);
    InitInstance();
    // No event loop of the application's own: the program ends with its window.
    return 0;
}

void DialogApplication::InitInstance() {
    const bool socketsStarted = startSockets_ ? startSockets_() : StartSocketLayer();
    if (!socketsStarted) {
        DialogWidgets::ShowMessageBox(nullptr, kSocketStartupFailureText, programName_,
                                      QMessageBox::Warning);
        return;
    }
    // The native look is the toolkit's default style, so nothing is set here.

    std::unique_ptr<DialogWindow> window = CreateMainWindow();
    if (!window) return;
    window->OnConstruct();
    mainWindow_ = window.get();
    window->RunModal();
    window->Destroy();
    mainWindow_ = nullptr;
}

}  // namespace shell
