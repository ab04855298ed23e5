#include "shell/frame/DialogApplication.h"

#include <string>

#include <QApplication>
#include <QDir>
#include <QIcon>

#include "shell/frame/DialogWidgets.h"
#include "shell/net/Socket.h"

namespace shell {
namespace {

// Each program carries its icon at several sizes as resources ":/icons/PROGRAM/SIZE.png",
// rendered from the same artwork as the icon the package installs.
QIcon ProgramIcon(const QString& program) {
    QIcon icon;
    const QDir folder(QStringLiteral(":/icons/") + program);
    for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        icon.addFile(folder.filePath(file));
    }
    return icon;
}

}  // namespace

int DialogApplication::Run(int argc, char** argv) {
    // QApplication keeps a reference to argc for its whole life, which ends with this call.
    QApplication application(argc, argv);
    // The window's class (WM_CLASS), its desktop entry and its icon are the program's own
    // whatever name it was started by, so taskbars match it with its .desktop file.
    const QString program = ToQString(programName_);
    QApplication::setApplicationName(program);
    QGuiApplication::setDesktopFileName(program);
    QApplication::setWindowIcon(ProgramIcon(program));
    InitInstance();
    // No event loop of the application's own: the program ends with its window.
    return 0;
}

void DialogApplication::InitInstance() {
    const bool socketsStarted = startSockets_ ? startSockets_() : StartSocketLayer();
    if (!socketsStarted) {
        DialogWidgets::ShowMessageBox(nullptr, kSocketStartupFailureText, programName_, QMessageBox::Warning);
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
