// The display check before the window toolkit starts: Qt's -platform and -display options count
// before QT_QPA_PLATFORM and DISPLAY, so "-platform offscreen" needs no display and -display
// names the one to try.

#include "shell/frame/DisplayCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace shell {
namespace {

// Sets (or with nullptr unsets) one variable for the length of a test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// No X server is reachable from the tests' namespace on this display number.
constexpr const char* kMissingDisplay = ":97";

struct ChoiceCase {
    const char* name;
    const char* qpaPlatform;  // QT_QPA_PLATFORM, nullptr: unset
    const char* display;      // DISPLAY, nullptr: unset
    DisplayChoice choice;
    std::optional<std::string> problem;
};

void PrintTo(const ChoiceCase& row, std::ostream* out) { *out << row.name; }

class DisplayCheckRows : public testing::TestWithParam<ChoiceCase> {};

TEST_P(DisplayCheckRows, NamesTheProblemOrNone) {
    const ScopedVariable platform("QT_QPA_PLATFORM", GetParam().qpaPlatform);
    const ScopedVariable display("DISPLAY", GetParam().display);
    const ScopedVariable session("XDG_SESSION_TYPE", nullptr);
    EXPECT_EQ(DisplayProblem(GetParam().choice), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayCheckRows,
    testing::Values(
        ChoiceCase{"EnvironmentOffscreen", "offscreen", nullptr, {}, std::nullopt},
        ChoiceCase{"NoDisplayAtAll", nullptr, nullptr, {}, "no display (DISPLAY is not set)"},
        ChoiceCase{"PlatformOptionOffscreenNeedsNoDisplay", "xcb", nullptr, {"offscreen", std::nullopt}, std::nullopt},
        ChoiceCase{"PlatformOptionXcbBeforeTheEnvironment",
                   "offscreen",
                   nullptr,
                   {"xcb", std::nullopt},
                   "no display (DISPLAY is not set)"},
        ChoiceCase{"DisplayVariableUnreachable",
                   nullptr,
                   kMissingDisplay,
                   {},
                   std::string("cannot connect to display '") + kMissingDisplay + "' (DISPLAY)"},
        ChoiceCase{"DisplayOptionBeforeTheVariable",
                   nullptr,
                   nullptr,
                   {std::nullopt, kMissingDisplay},
                   std::string("cannot connect to display '") + kMissingDisplay + "' (-display)"},
        ChoiceCase{"DisplayOptionWithOffscreen", nullptr, nullptr, {"offscreen", kMissingDisplay}, std::nullopt}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
