#pragma once
// What a screen reader reads of a control: its name, and for a push button that the template
// names (a board cell) the value after the name. Plain text rules, kept apart from Qt so that
// tests can hold them against every template's table.

#include <string>
#include <string_view>

#include "shell/frame/DialogTemplate.h"

namespace shell {

// The template's name for the control without a trailing colon or blanks; else the text the
// control shows now (empty for fields and lists, which show none of their own).
std::string AccessibleName(const ControlSpec& controlSpec, std::string_view shownText);

// For a push button with a template name: what it shows, or kEmptyAccessibleValue when nothing.
// Empty for every other control, whose value a screen reader takes from the control itself.
std::string AccessibleValue(const ControlSpec& controlSpec, std::string_view shownText);

// A label's or group box's text as a name: without a trailing colon or blanks.
std::string_view WithoutTrailingColon(std::string_view text);

}  // namespace shell
