#pragma once
// Whether the window toolkit will find a display. Without one, Qt's X11 platform ends the
// process with an abort; a program asks here first so that it can end with one line instead.

#include <optional>
#include <string>

namespace shell {

// Empty when the display can be reached or when the toolkit is not going to use X11 (another
// platform chosen in QT_QPA_PLATFORM, such as the tests' offscreen one, or a Wayland session).
// Otherwise what is wrong, naming DISPLAY: "no display (DISPLAY is not set)" or
// "cannot connect to display ':7' (DISPLAY)".
std::optional<std::string> DisplayProblem();

}  // namespace shell
