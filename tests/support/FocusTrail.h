#pragma once
// Where the keyboard focus of a window went: every control that received it, in order, from the
// moment the trail is made. A control the focus only passes through on its way (Qt's own move
// when a control is disabled) is on the trail too, so a test sees a side effect that lasted no
// time at all. Also what a screen reader reads of a field: its name and its text.

#include <QAccessible>
#include <QApplication>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/frame/DialogTemplate.h"
#include "shell/frame/DialogWindow.h"

namespace test {

class FocusTrail {
public:
    explicit FocusTrail(const shell::DialogWindow& window) : window_(window) {
        connection_ =
            QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) { Record(now); });
    }
    ~FocusTrail() { QObject::disconnect(connection_); }
    FocusTrail(const FocusTrail&) = delete;
    FocusTrail& operator=(const FocusTrail&) = delete;

    const std::vector<int>& Controls() const { return controls_; }
    bool Reached(int controlId) const {
        return std::find(controls_.begin(), controls_.end(), controlId) != controls_.end();
    }

private:
    void Record(const QWidget* now) {
        if (!now) return;
        for (const shell::ControlSpec& control : window_.Template().controls) {
            const auto* widget = static_cast<const QWidget*>(window_.NativeControl(control.id));
            if (widget && (widget == now || widget->isAncestorOf(now))) {
                controls_.push_back(control.id);
                return;
            }
        }
    }

    const shell::DialogWindow& window_;
    std::vector<int> controls_;
    QMetaObject::Connection connection_;
};

// "NAME: TEXT" as a screen reader has them from Qt's accessibility layer: the control's name and
// the whole text of its text interface (what it reads of a field that gets the focus).
inline std::string ReadField(const shell::DialogWindow& window, int controlId) {
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(static_cast<QWidget*>(window.NativeControl(controlId)));
    if (!accessible) return "<no accessible interface>";
    QAccessibleTextInterface* text = accessible->textInterface();
    if (!text) return "<no text interface>";
    return (accessible->text(QAccessible::Name) + QStringLiteral(": ") + text->text(0, text->characterCount()))
        .toStdString();
}

}  // namespace test
