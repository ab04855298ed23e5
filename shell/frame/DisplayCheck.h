#pragma once
// Whether the window toolkit will find a display. Without one, Qt's X11 platform ends the
// process with an abort; a program asks here first so that it can end with one line instead.

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// What the command line says to the toolkit about its display: Qt's -platform and -display
// options, which it takes before QT_QPA_PLATFORM and DISPLAY.
struct DisplayChoice {
    std::optional<std::string_view> platform;  // "-platform offscreen"
    std::optional<std::string_view> display;   // "-display :7"
};

// Whether Qt will pick its X11 platform: -platform, else QT_QPA_PLATFORM, names "xcb", or with
// neither the session is not a Wayland one.
bool ToolkitUsesX11(const DisplayChoice& choice = {});

// Empty when the display can be reached or when the toolkit is not going to use X11 (another
// platform chosen, such as the tests' offscreen one, or a Wayland session). Otherwise what is
// wrong, naming where the display came from: "no display (DISPLAY is not set)",
// "cannot connect to display ':7' (DISPLAY)" or "cannot connect to display ':7' (-display)".
std::optional<std::string> DisplayProblem(const DisplayChoice& choice = {});

}  // namespace shell
