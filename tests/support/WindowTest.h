#pragma once
// What every window test shares. Message boxes are recorded instead of shown, so that no test
// blocks in a modal loop; a window is opened the way the frame opens it and is active before a
// test types or clicks; the window's own template is checked against the table the test expects.
//
//   init():    frame_.Begin();  ...the test's own set-up...
//   cleanup(): ...the test's own teardown...;  frame_.End();
// End() comes last, after the teardown, so that a failed check cannot leave a window behind.

#include <QTest>
#include <QWidget>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/frame/DialogTemplate.h"
#include "shell/frame/DialogWindow.h"
#include "tests/support/RecordedBox.h"
#include "tests/support/TemplateExpectation.h"
#include "tests/support/WindowCleanup.h"

namespace test {

class WindowTestFrame {
public:
    void Begin() {
        boxes.clear();
        shell::DialogWindow::SetMessageBoxHandler([this](std::string_view text, std::string_view caption) {
            boxes.push_back({std::string(text), std::string(caption)});
        });
    }
    void End() {
        shell::DialogWindow::SetMessageBoxHandler(nullptr);
        VerifyNoWindowLeftOpen();
    }

    std::vector<RecordedBox> boxes;
};

// Creates the window (its initialisation hook runs), shows it and waits until it is active.
// False when any step did not happen.
inline bool OpenWindow(shell::DialogWindow& window) {
    if (!window.Create()) return false;
    window.Show();
    return QTest::qWaitForWindowActive(static_cast<QWidget*>(window.NativeWindow()));
}

// What a program's template says of its window as a whole.
struct ExpectedWindow {
    int resourceId;
    const char* caption;
    int width, height;
    bool hasCloseBox;
    shell::WindowPlacement placement;
    // No default button: Enter in a field is the OK command and ends the window.
    bool hasDefaultButton;
};

// Empty when the template describes this window; else the first difference, for the test's
// failure message.
inline std::string WindowMismatch(const shell::DialogTemplate& dialogTemplate, const ExpectedWindow& window) {
    if (dialogTemplate.resourceId != window.resourceId) {
        return "resource " + std::to_string(dialogTemplate.resourceId);
    }
    if (std::string(dialogTemplate.caption) != window.caption) {
        return "caption '" + std::string(dialogTemplate.caption) + "'";
    }
    if (dialogTemplate.width != window.width || dialogTemplate.height != window.height) {
        return "size " + std::to_string(dialogTemplate.width) + "x" + std::to_string(dialogTemplate.height);
    }
    if (dialogTemplate.hasCloseBox != window.hasCloseBox) return "another close box";
    if (dialogTemplate.placement != window.placement) return "another placement";
    bool hasDefault = false;
    for (const shell::ControlSpec& control : dialogTemplate.controls) {
        hasDefault = hasDefault || (control.style & shell::kDefaultButton) != 0;
    }
    if (hasDefault != window.hasDefaultButton) return hasDefault ? "a default button" : "no default button";
    return {};
}

// The same, and the template holds exactly these controls in this order.
inline std::string WindowMismatch(const shell::DialogTemplate& dialogTemplate, const ExpectedWindow& window,
                                  std::span<const ExpectedControl> controls) {
    const std::string frame = WindowMismatch(dialogTemplate, window);
    return frame.empty() ? TemplateMismatch(dialogTemplate, controls) : frame;
}

}  // namespace test
