/*
 * Describes the election window as compile-time data: a table of six controls and the template
 * that takes it in, handed out by reference.
 */
#include "election/window/VorremundTemplate.h"

#include <array>

#include "election/window/VorremundControls.h"

namespace election {
namespace {

using shell::ControlKind;
using shell::ControlSpec;

// Template order is the tab order: Done, the event list, "Clear event list", the state box.
constexpr std::array<ControlSpec, 6> kControls{{
    {kIdDone, ControlKind::PushButton, "Done", 6, 204, 65, 23, shell::kTabStop},
    {kIdEventList, ControlKind::ListBox, "", 84, 20, 148, 207,
     shell::kTabStop | shell::kBorder | shell::kVerticalScroll | shell::kNotify, "Event list"},
    {kIdClearEventList, ControlKind::PushButton, "Clear event list", 6, 100, 65, 23, shell::kTabStop},
    {shell::kNoControlId, ControlKind::Label, "Event list", 143, 7, 30, 8, shell::kNoStyle},
    {kIdCurrentState, ControlKind::Edit, "", 7, 19, 52, 14,
     shell::kTabStop | shell::kBorder | shell::kAutoHorizontalScroll, "Current state"},
    {shell::kNoControlId, ControlKind::Label, "Current state", 11, 7, 44, 8, shell::kNoStyle},
}};

// The size must leave room for the controls: the event list ends at 84 + 148 = 232 across and 20 +
// 207 = 227 down, within 241 by 234.
constexpr shell::DialogTemplate kTemplate{
    kVorremundTemplateId, "Vorremund (instance of)", 241, 234, true, shell::WindowPlacement::Centred, kControls,
};

}  // namespace

// The template has static storage, so the reference stays valid for the whole run.
const shell::DialogTemplate& VorremundTemplate() { return kTemplate; }

}  // namespace election
