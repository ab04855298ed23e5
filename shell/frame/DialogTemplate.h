#pragma once
// A window template as data: the window's caption, size and frame, and a table of its controls,
// each with identifier, kind, text, position and size in dialog units, and style flags. The frame
// (DialogWindow) builds the real widgets from it.

#include <cstdint>
#include <span>

namespace shell {

// Identifier of controls that the program never addresses (labels, group boxes).
inline constexpr int kNoControlId = -1;
// The standard commands that the frame handles itself.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class ControlKind {
    PushButton,
    Edit,  // one line, or several with kMultiline
    Label,
    GroupBox,
    ListBox,
};

// Style flags of a control.
enum ControlStyle : std::uint32_t {
    kNoStyle = 0,
    kTabStop = 1u << 0,
    kDefaultButton = 1u << 1,  // Enter clicks it when no push button has the focus
    kReadOnly = 1u << 2,
    kMultiline = 1u << 3,
    kVerticalScroll = 1u << 4,
    kAutoHorizontalScroll = 1u << 5,
    kBorder = 1u << 6,
    kSorted = 1u << 7,  // list box: "list add" keeps entries in order, ignoring case
    kFlat = 1u << 8,    // push button drawn flat
    kNotify = 1u << 9,
    kNoIntegralHeight = 1u << 10,
    kBorderless = 1u << 11,  // edit drawn without a frame
};

// The style sets most templates give their one-line fields.
inline constexpr std::uint32_t kEditFieldStyle = kBorder | kAutoHorizontalScroll | kTabStop;
inline constexpr std::uint32_t kReadOnlyFieldStyle = kEditFieldStyle | kReadOnly;

struct ControlSpec {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    std::uint32_t style;
    // What a screen reader calls a control that shows no text of its own (fields, lists, the
    // board's cells): the text of the label or group box that stands for it on screen, as a
    // sighted user reads the window, and after a comma which one of several it is ("Server IP
    // address, number 2"); or its place ("row 1, column 3"). The frame drops a trailing colon
    // and blanks. A push button given a name here keeps it, and what it shows becomes the value
    // read after the name (kEmptyAccessibleValue while it shows nothing). Null: the control's
    // own text is its name.
    const char* accessibleName = nullptr;
};

// What a screen reader reads as the value of a named push button that shows no text.
inline constexpr const char* kEmptyAccessibleValue = "empty";

enum class WindowPlacement {
    Centred,           // hidden until initialisation is over, then centred on the screen
    AtTemplateOrigin,  // visible from creation at the template's position (0, 0)
};

struct DialogTemplate {
    int resourceId;
    const char* caption;
    int width, height;  // dialog units, the client area
    bool hasCloseBox;
    WindowPlacement placement;
    std::span<const ControlSpec> controls;  // template order, which is also the tab order
};

}  // namespace shell
