#pragma once
// Checks a window template against the table of controls a test expects, row by row.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shell/frame/DialogTemplate.h"

namespace test {

struct ExpectedControl {
    int id;
    shell::ControlKind kind;
    const char* text;
    int x, y, width, height;
    // Compared only when given.
    std::optional<std::uint32_t> style = std::nullopt;
};

// Empty when the template holds exactly these controls in this order; else the first
// difference, for the test's failure message.
inline std::string TemplateMismatch(const shell::DialogTemplate& dialogTemplate,
                                    std::span<const ExpectedControl> expected) {
    if (dialogTemplate.controls.size() != expected.size()) {
        return "the template has " + std::to_string(dialogTemplate.controls.size()) + " controls, not " +
               std::to_string(expected.size());
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const shell::ControlSpec& got = dialogTemplate.controls[i];
        const ExpectedControl& want = expected[i];
        const std::string where = "control " + std::to_string(i) + " (" + want.text + "): ";
        if (got.id != want.id) return where + "identifier " + std::to_string(got.id);
        if (got.kind != want.kind) return where + "another kind";
        if (std::string(got.text) != want.text) return where + "text '" + got.text + "'";
        if (got.x != want.x || got.y != want.y) {
            return where + "at " + std::to_string(got.x) + "," + std::to_string(got.y);
        }
        if (got.width != want.width || got.height != want.height) {
            return where + "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
        }
        if (want.style && got.style != *want.style) return where + "style " + std::to_string(got.style);
    }
    return {};
}

}  // namespace test
