/*
 * Derives a control's screen reader name and value from its template entry and the text it shows.
 */
#include "shell/frame/AccessibleText.h"

namespace shell {
namespace {

bool ShowsOwnText(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::Label || kind == ControlKind::GroupBox;
}

}  // namespace

std::string_view WithoutTrailingColon(std::string_view text) {
    // "Port: " gives "Port", a view into the caller's text; colons further in stay, and only
    // colons and blanks give an empty view.
    const std::size_t end = text.find_last_not_of(" \t:");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string AccessibleName(const ControlSpec& controlSpec, std::string_view shownText) {
    if (controlSpec.accessibleName) return std::string(WithoutTrailingColon(controlSpec.accessibleName));
    return ShowsOwnText(controlSpec.kind) ? std::string(shownText) : std::string();
}

std::string AccessibleValue(const ControlSpec& controlSpec, std::string_view shownText) {
    // Without a template name the button's shown text is already its name, and a value would
    // repeat it.
    if (controlSpec.kind != ControlKind::PushButton || !controlSpec.accessibleName) return {};
    return shownText.empty() ? std::string(kEmptyAccessibleValue) : std::string(shownText);
}

}  // namespace shell
