/*
 * Lays out the server window as compile-time constants, so nothing has to be built when the
 * program runs. Each row of the control table gives an identifier, a kind, a text, a place with
 * its size, and a style. Labels and group boxes carry kNoControlId, while the fields and buttons
 * have identifiers by which window code can reach them. The template joins that table to the
 * caption and window size, and the accessor hands it out.
 */
#include "game/server/ZantorTemplate.h"

#include <array>

#include "game/server/ZantorControls.h"

namespace game::server {
namespace {

using shell::ControlKind;
using shell::ControlSpec;
using shell::kNoControlId;

// Read-only keeps the user from typing into the log, and the tab stop still lets the keyboard
// reach it to scroll.
constexpr std::uint32_t kEventListStyle =
    shell::kReadOnly | shell::kBorder | shell::kMultiline | shell::kVerticalScroll | shell::kTabStop;

// Template order is the tab order. No button is the default, so Enter in a field is the frame's
// OK command and ends the window.
constexpr std::array kControls = {
    ControlSpec{kNoControlId, ControlKind::GroupBox, "Communication configuration", 5, 3, 134, 66, shell::kNoStyle},
    ControlSpec{kNoControlId, ControlKind::Label, "Local IP address", 10, 17, 53, 8, shell::kNoStyle},
    ControlSpec{kIdLocalAddress, ControlKind::Edit, "", 66, 16, 67, 12, shell::kReadOnlyFieldStyle, "Local IP address"},
    ControlSpec{kNoControlId, ControlKind::Label, "Port (decimal)", 18, 35, 45, 8, shell::kNoStyle},
    ControlSpec{kIdPort, ControlKind::Edit, "", 67, 33, 32, 12, shell::kEditFieldStyle, "Port (decimal)"},
    ControlSpec{kIdEnableServer, ControlKind::PushButton, "Enable Server", 41, 49, 61, 14, shell::kTabStop},
    ControlSpec{kNoControlId, ControlKind::Label, "Number of connected clients", 6, 74, 92, 8, shell::kNoStyle},
    ControlSpec{kIdClientCount, ControlKind::Edit, "", 100, 72, 18, 12, shell::kReadOnlyFieldStyle,
                "Number of connected clients"},
    ControlSpec{kNoControlId, ControlKind::Label, "Number of active games", 6, 89, 78, 8, shell::kNoStyle},
    ControlSpec{kIdGameCount, ControlKind::Edit, "", 100, 88, 18, 12, shell::kReadOnlyFieldStyle,
                "Number of active games"},
    ControlSpec{kIdClearEventList, ControlKind::PushButton, "Clear Event List", 37, 107, 63, 14, shell::kTabStop},
    ControlSpec{kIdShutdownServer, ControlKind::PushButton, "Shutdown Server", 30, 127, 77, 14, shell::kTabStop},
    ControlSpec{kNoControlId, ControlKind::GroupBox, "Events", 144, 3, 149, 140, shell::kNoStyle},
    ControlSpec{kIdEventList, ControlKind::Edit, "", 150, 13, 138, 123, kEventListStyle, "Events"},
};

// The size must enclose the table: the Events box ends at 144 + 149 = 293 across and 3 + 140 = 143
// down, inside 299 by 147.
constexpr shell::DialogTemplate kTemplate{
    kZantorTemplateId, "Network Game  'Noughts and Crosses'  SERVER", 299, 147, false, shell::WindowPlacement::Centred,
    kControls,
};

}  // namespace

const shell::DialogTemplate& ZantorTemplate() { return kTemplate; }

}  // namespace game::server
