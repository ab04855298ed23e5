#include "shell/frame/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace shell {
namespace {

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// Qt picks X11 unless QT_QPA_PLATFORM names another platform, or, with no choice made there,
// the session is a Wayland one.
bool ToolkitUsesX11() {
    const std::string_view platform = Environment("QT_QPA_PLATFORM");
    if (!platform.empty()) return platform.starts_with("xcb");
    return !(Environment("XDG_SESSION_TYPE") == "wayland" && !Environment("WAYLAND_DISPLAY").empty());
}

}  // namespace

std::optional<std::string> DisplayProblem() {
    if (!ToolkitUsesX11()) return std::nullopt;
    const std::string_view display = Environment("DISPLAY");
    if (display.empty()) return std::string("no display (DISPLAY is not set)");
    // A full connection, as the toolkit will make: it also fails on a display that refuses us.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) return "cannot connect to display '" + std::string(display) + "' (DISPLAY)";
    return std::nullopt;
}

}  // namespace shell
