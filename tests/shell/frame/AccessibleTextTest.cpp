// The names and values a screen reader reads of the frame's controls.

#include <gtest/gtest.h>

#include <string>

#include "shell/frame/AccessibleText.h"

using namespace shell;

namespace {

// Checks the accessible name and value worked out from a control's spec together with the text it
// shows at the moment. Each row of one table holds both inputs and both expected results, and a
// single parameterized test runs them all. The trimming of a trailing colon is also tested
// directly, on bare strings.
struct NameCase {
    const char* what;
    ControlSpec controlSpec;
    // The control's current text, which may differ from the one in its spec: a button made as
    // "Enable" that now shows "Stop" is named "Stop".
    const char* shown;
    const char* name;
    const char* value;
};

constexpr std::uint32_t kField = kEditFieldStyle;

// The last member of a spec, where given, is the name to read. Without it a button, label or group
// box is named by its shown text, but an edit field gets no name, so that typed text is not taken
// for one. Only the buttons with a given name have a value here: their mark, or
// kEmptyAccessibleValue when they show nothing. The field showing "8000" leaves its value empty.
const NameCase kCases[] = {
    {"button keeps its own text", {1, ControlKind::PushButton, "Done", 0, 0, 10, 10, kTabStop}, "Done", "Done", ""},
    {"button renamed at run time", {1, ControlKind::PushButton, "Enable", 0, 0, 10, 10, kTabStop}, "Stop", "Stop", ""},
    {"label keeps its colon", {-1, ControlKind::Label, "Port:", 0, 0, 10, 10, kNoStyle}, "Port:", "Port:", ""},
    {"group box keeps its title",
     {-1, ControlKind::GroupBox, "Events", 0, 0, 10, 10, kNoStyle},
     "Events",
     "Events",
     ""},
    {"field without a name has none", {2, ControlKind::Edit, "", 0, 0, 10, 10, kField}, "typed", "", ""},
    {"field named after its label", {2, ControlKind::Edit, "", 0, 0, 10, 10, kField, "Port"}, "8000", "Port", ""},
    {"trailing colon dropped",
     {2, ControlKind::Edit, "", 0, 0, 10, 10, kField, "Port (decimal):"},
     "",
     "Port (decimal)",
     ""},
    {"trailing blanks and colon dropped",
     {2, ControlKind::Edit, "", 0, 0, 10, 10, kField, "Alias :  "},
     "",
     "Alias",
     ""},
    {"a colon inside stays", {2, ControlKind::Edit, "", 0, 0, 10, 10, kField, "Time: local"}, "", "Time: local", ""},
    {"only a colon leaves nothing", {2, ControlKind::Edit, "", 0, 0, 10, 10, kField, " : "}, "", "", ""},
    {"numbered field",
     {2, ControlKind::Edit, "", 0, 0, 10, 10, kField, "Server IP address, number 2"},
     "10",
     "Server IP address, number 2",
     ""},
    {"list named after its group",
     {3, ControlKind::ListBox, "", 0, 0, 10, 10, kTabStop, "Available Players"},
     "",
     "Available Players",
     ""},
    {"empty cell",
     {4, ControlKind::PushButton, "", 0, 0, 10, 10, kFlat, "row 1, column 1"},
     "",
     "row 1, column 1",
     kEmptyAccessibleValue},
    {"cell marked X",
     {4, ControlKind::PushButton, "", 0, 0, 10, 10, kFlat, "row 3, column 2"},
     "X",
     "row 3, column 2",
     "X"},
    {"cell marked 0",
     {4, ControlKind::PushButton, "", 0, 0, 10, 10, kFlat, "row 2, column 3"},
     "0",
     "row 2, column 3",
     "0"},
};

class AccessibleTextTest : public testing::TestWithParam<NameCase> {};

TEST_P(AccessibleTextTest, NameAndValue) {
    const NameCase& c = GetParam();
    EXPECT_EQ(AccessibleName(c.controlSpec, c.shown), c.name);
    EXPECT_EQ(AccessibleValue(c.controlSpec, c.shown), c.value);
}

INSTANTIATE_TEST_SUITE_P(Controls, AccessibleTextTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name) {
                                 // googletest accepts only letters, digits and underscores in
                                 // these names, and they must be unique, so two descriptions may
                                 // not differ in punctuation alone. The cast matters because
                                 // isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// Blanks, tabs and colons are cut from the end as one mixed run: "Events\t: " loses the space, the
// colon and the tab. Leading blanks stay, and a text of nothing but colons becomes empty.
TEST(WithoutTrailingColon, KeepsEverythingBeforeTheLastColonOrBlank) {
    EXPECT_EQ(WithoutTrailingColon("Events"), "Events");
    EXPECT_EQ(WithoutTrailingColon("Events:"), "Events");
    EXPECT_EQ(WithoutTrailingColon("Events\t: "), "Events");
    EXPECT_EQ(WithoutTrailingColon("  Events"), "  Events");
    EXPECT_EQ(WithoutTrailingColon(""), "");
    EXPECT_EQ(WithoutTrailingColon(":::"), "");
}

}  // namespace
