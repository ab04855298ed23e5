#pragma once
// Checks what a screen reader reads of a window: every control's accessible name, as Qt's
// accessibility layer hands it to AT-SPI, and that each field and list is named after a label or
// group box that stands for it on the screen.

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <span>
#include <string>
#include <string_view>

#include "shell/frame/AccessibleText.h"
#include "shell/frame/DialogTemplate.h"
#include "shell/frame/DialogWindow.h"

namespace test {

struct ExpectedName {
    int id;
    const char* name;
};

inline std::string AccessibleTextOf(QWidget* widget, QAccessible::Text which) {
    QAccessibleInterface* accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return accessible ? accessible->text(which).toStdString() : std::string("<no accessible interface>");
}

// Empty when every control with an identifier reads exactly the expected name (one row per such
// control) and every label and group box reads its own text; else the first difference.
inline std::string AccessibleNameMismatch(const shell::DialogWindow& window, std::span<const ExpectedName> expected) {
    std::size_t addressed = 0;
    for (const shell::ControlSpec& controlSpec : window.Template().controls) {
        if (controlSpec.id != shell::kNoControlId) ++addressed;
    }
    if (addressed != expected.size()) {
        return "the template has " + std::to_string(addressed) + " controls with identifiers, not " +
               std::to_string(expected.size());
    }
    for (const ExpectedName& want : expected) {
        const std::string got =
            AccessibleTextOf(static_cast<QWidget*>(window.NativeControl(want.id)), QAccessible::Name);
        if (got != want.name) return "control " + std::to_string(want.id) + " is named '" + got + "'";
    }
    auto* dialog = static_cast<QWidget*>(window.NativeWindow());
    for (QLabel* label : dialog->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const std::string got = AccessibleTextOf(label, QAccessible::Name);
        if (got.empty() || got != label->text().toStdString()) return "label '" + got + "'";
    }
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        const std::string got = AccessibleTextOf(group, QAccessible::Name);
        if (got.empty() || got != group->title().toStdString()) return "group box '" + got + "'";
    }
    return {};
}

namespace detail {

constexpr std::string_view kNumbered = ", number ";
// How far above a field its label may end, in dialog units.
constexpr int kLabelAboveGap = 6;

inline bool StandsFor(const shell::ControlSpec& label, const shell::ControlSpec& control) {
    const int labelRight = label.x + label.width, labelBottom = label.y + label.height;
    const int right = control.x + control.width, bottom = control.y + control.height;
    if (label.kind == shell::ControlKind::GroupBox) {
        return label.x <= control.x && label.y <= control.y && labelRight >= right && labelBottom >= bottom;
    }
    const bool sameRow = label.y < bottom && labelBottom > control.y;
    const bool sameColumns = label.x < right && labelRight > control.x;
    const bool beside = sameRow && labelRight <= control.x + 1;
    const bool above = sameColumns && labelBottom <= control.y && control.y - labelBottom <= kLabelAboveGap;
    return beside || above;
}

}  // namespace detail

// Empty when every field and list of the template is named after a label or group box of the same
// template that stands beside it on its row, just above it or around it (fields numbered
// "..., number N" after the label of their number 1); else the first that is not.
inline std::string LabelPairingMismatch(const shell::DialogTemplate& dialogTemplate) {
    for (const shell::ControlSpec& control : dialogTemplate.controls) {
        if (control.kind != shell::ControlKind::Edit && control.kind != shell::ControlKind::ListBox) continue;
        if (!control.accessibleName) return "control " + std::to_string(control.id) + " has no name";
        std::string_view name = control.accessibleName;
        const shell::ControlSpec* placed = &control;
        if (const std::size_t comma = name.find(detail::kNumbered); comma != std::string_view::npos) {
            const std::string first = std::string(name.substr(0, comma)) + std::string(detail::kNumbered) + "1";
            placed = nullptr;
            for (const shell::ControlSpec& other : dialogTemplate.controls) {
                if (other.accessibleName && other.accessibleName == first) placed = &other;
            }
            if (!placed) return "no field '" + first + "' for control " + std::to_string(control.id);
            name = name.substr(0, comma);
        }
        bool found = false;
        for (const shell::ControlSpec& label : dialogTemplate.controls) {
            const bool labelKind =
                label.kind == shell::ControlKind::Label || label.kind == shell::ControlKind::GroupBox;
            if (labelKind && shell::WithoutTrailingColon(label.text) == shell::WithoutTrailingColon(name) &&
                detail::StandsFor(label, *placed)) {
                found = true;
            }
        }
        if (!found) {
            return "control " + std::to_string(control.id) + " is named '" + control.accessibleName +
                   "', which no label beside, above or around it reads";
        }
    }
    return {};
}

}  // namespace test
