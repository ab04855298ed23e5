/*
 * Predicts whether Qt will use X11 and, if so, tries the display by opening and closing a
 * connection of its own. Command-line choices go before the environment, and an empty result means
 * that start-up can go on.
 */
#include "shell/frame/DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace shell {
namespace {

// An unset variable and an empty one look the same to the callers.
std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

bool ToolkitUsesX11(const DisplayChoice& choice) {
    const std::string_view platform = choice.platform ? *choice.platform : Environment("QT_QPA_PLATFORM");
    // A prefix test, so "xcb" followed by platform options counts too, while "offscreen" does not.
    if (!platform.empty()) return platform.starts_with("xcb");
    return !(Environment("XDG_SESSION_TYPE") == "wayland" && !Environment("WAYLAND_DISPLAY").empty());
}

std::optional<std::string> DisplayProblem(const DisplayChoice& choice) {
    if (!ToolkitUsesX11(choice)) return std::nullopt;
    const std::string_view source = choice.display ? "-display" : "DISPLAY";
    // Copied because xcb_connect() needs a terminated string, which a string_view does not
    // promise.
    const std::string display(choice.display ? *choice.display : Environment("DISPLAY"));
    if (display.empty()) {
        if (choice.display) return std::string("no display (-display is empty)");
        return std::string("no display (DISPLAY is not set)");
    }
    // A full connection, as the toolkit will make: it also fails on a display that refuses us.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    // xcb_connect() returns an object even on failure, so it is released on both paths, after the
    // error was read.
    xcb_disconnect(connection);
    if (failed) return "cannot connect to display '" + display + "' (" + std::string(source) + ")";
    return std::nullopt;
}

}  // namespace shell
