#pragma once
// The start-up sequence shared by the four programs:
//   1. initialise the window toolkit;  2. start the sockets layer (on failure a warning box
//   "Windows sockets initialization failed." captioned with the program's name, and the end);
//   3. native look;  4. construct the window object (construction hook);  5. make it the main
//   window;  6. run it modally;  7. destroy it (destruction hook);  8. end.

#include <functional>
#include <memory>
#include <string_view>

#include "shell/frame/DialogWindow.h"
#include "shell/net/Socket.h"

namespace shell {

class DialogApplication {
public:
    explicit DialogApplication(std::string_view programName) : programName_(programName) {}
    virtual ~DialogApplication() = default;

    // Runs steps 1 to 8 and returns the process exit status.
    int Run(int argc, char** argv);

    // Steps 2 to 8 on an already initialised toolkit (window tests call this).
    void InitInstance();

    // Test seam: replaces the sockets start-up of step 2.
    void SetSocketStartup(std::function<bool()> startup) { startSockets_ = std::move(startup); }

    DialogWindow* MainWindow() const { return mainWindow_; }

protected:
    // Step 4: the program's window object.
    virtual std::unique_ptr<DialogWindow> CreateMainWindow() = 0;

private:
    std::string_view programName_;
    std::function<bool()> startSockets_;
    DialogWindow* mainWindow_ = nullptr;
};

}  // namespace shell
