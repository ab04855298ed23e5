// The options every mode takes (the shared key's): with a window, with --headless and without a
// window alike; a switch alone, one with its value, each at most once; in the usage after the
// program's own.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shell/cli/CommandLine.h"
#include "shell/cli/KeyOptions.h"

namespace shell {
namespace {

// Parses the key options, --key-file with a value and the switches --accept-unsigned and
// --send-unsigned, against syntaxes of all three modes, each of which gets them through
// commonOptions. The table rows compare kind, error and the list of values; later tests cover the
// order in the usage and the step from parsed values to a KeyChoice. The program's own --port is
// there for contrast, as it keeps its tie to --headless while the key options have none.
constexpr std::array<HeadlessOption, 1> kOptions{{{"--port", "N", "the port"}}};
constexpr CommandLineSyntax kHeadlessSyntax{.program = "Prog",
                                            .description = "What Prog does.\n",
                                            .headless = true,
                                            .headlessOptions = kOptions,
                                            .commonOptions = kKeyOptions};
// No headless mode and no options of its own, so the values found here come from the key options
// alone.
constexpr CommandLineSyntax kWindowOnlySyntax{
    .program = "Win", .description = "What Win does.\n", .commonOptions = kKeyOptions};
constexpr CommandLineSyntax kWindowlessSyntax{.program = "progd",
                                              .description = "What progd does.\n",
                                              .windowless = true,
                                              .headlessOptions = kOptions,
                                              .commonOptions = kKeyOptions};

using Kind = ParsedCommandLine::Kind;
using Values = std::vector<std::pair<std::string_view, std::string_view>>;

// Holds a pointer to one of the syntaxes above; these are constants at namespace scope, so it
// stays valid for the whole run.
struct CommonCase {
    const char* name;
    const CommandLineSyntax* syntax;
    std::vector<std::string_view> arguments;
    Kind kind;
    std::string error;
    // In the order of the command line, with an empty second part for a switch. Neither --headless
    // nor toolkit options such as -style appear in it.
    Values values;
};

// Makes a failing row show its name in place of its fields; the rows have no name generator, so
// the tests themselves are numbered.
void PrintTo(const CommonCase& row, std::ostream* out) { *out << row.name; }

class CommonOptionRows : public testing::TestWithParam<CommonCase> {};

TEST_P(CommonOptionRows, GiveKindErrorAndValues) {
    const CommonCase& row = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(*row.syntax, row.arguments);
    EXPECT_EQ(parsed.kind, row.kind);
    EXPECT_EQ(parsed.error, row.error);
    // After an error the values are not compared, so the table says nothing about what a failed
    // parse leaves in them.
    if (row.kind != Kind::Error) {
        EXPECT_EQ(parsed.values, row.values);
    }
}

// The common options are taken before or after --headless and mixed with toolkit options, and do
// not change the mode themselves. In the last row "--headless" is the value of --key-file, so the
// kind stays Window and the word is not reported as unknown, although this syntax does not have
// it.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommonOptionRows,
    testing::Values(
        CommonCase{
            "KeyFileInTheWindow", &kWindowOnlySyntax, {"--key-file", "k"}, Kind::Window, "", {{"--key-file", "k"}}},
        CommonCase{"KeyFileWithToolkitOption",
                   &kHeadlessSyntax,
                   {"-style", "Fusion", "--key-file", "k", "--accept-unsigned"},
                   Kind::Window,
                   "",
                   {{"--key-file", "k"}, {"--accept-unsigned", ""}}},
        CommonCase{"KeyFileWithHeadless",
                   &kHeadlessSyntax,
                   {"--send-unsigned", "--headless", "--port", "1", "--key-file", "k"},
                   Kind::Headless,
                   "",
                   {{"--send-unsigned", ""}, {"--port", "1"}, {"--key-file", "k"}}},
        CommonCase{"KeyFileWithoutAWindow",
                   &kWindowlessSyntax,
                   {"--key-file", "k", "--port", "2"},
                   Kind::Headless,
                   "",
                   {{"--key-file", "k"}, {"--port", "2"}}},
        CommonCase{"HeadlessOptionStillNeedsHeadless",
                   &kHeadlessSyntax,
                   {"--key-file", "k", "--port", "1"},
                   Kind::Error,
                   "--port needs --headless",
                   {}},
        CommonCase{
            "KeyFileWithoutValue", &kWindowOnlySyntax, {"--key-file"}, Kind::Error, "--key-file needs a value", {}},
        CommonCase{"KeyFileTwice",
                   &kWindowlessSyntax,
                   {"--key-file", "a", "--key-file", "b"},
                   Kind::Error,
                   "--key-file given twice",
                   {}},
        CommonCase{"SwitchTwice",
                   &kHeadlessSyntax,
                   {"--accept-unsigned", "--accept-unsigned"},
                   Kind::Error,
                   "--accept-unsigned given twice",
                   {}},
        // A switch takes no value: the next word is read on its own.
        CommonCase{"SwitchTakesNoValue",
                   &kWindowOnlySyntax,
                   {"--send-unsigned", "yes"},
                   Kind::Error,
                   "unknown option 'yes'",
                   {}},
        CommonCase{"KeyFileValueMayLookLikeAnOption",
                   &kWindowOnlySyntax,
                   {"--key-file", "--headless"},
                   Kind::Window,
                   "",
                   {{"--key-file", "--headless"}}}));

TEST(CommonOptionRows, AreUnknownToASyntaxWithoutThem) {
    // With commonOptions left out the list is empty, and the parser has no built-in knowledge of
    // the key options.
    constexpr CommandLineSyntax kPlain{.program = "Kes", .description = ""};
    const std::vector<std::string_view> arguments{"--key-file", "k"};
    EXPECT_EQ(ParseCommandLine(kPlain, arguments).error, "unknown option '--key-file'");
}

TEST(CommonOptionUsage, FollowTheProgramsOwnOptions) {
    const std::string usage = UsageText(kHeadlessSyntax);
    // The brackets of --headless close before the key options, which shows them as usable without
    // it; --port stays inside.
    EXPECT_EQ(usage.rfind("usage: Prog [--headless [--port N]] [--key-file FILE] [--accept-unsigned] "
                          "[--send-unsigned]\n       Prog --help | --version\n",
                          0),
              0u)
        << usage;
    EXPECT_EQ(UsageText(kWindowlessSyntax).rfind("usage: progd [--port N] [--key-file FILE]", 0), 0u);
    // The line break and two spaces in front find the row in the option list, not the mention in
    // the synopsis, so the positions can be compared.
    const std::size_t port = usage.find("\n  --port N ");
    const std::size_t key = usage.find("\n  --key-file FILE ");
    const std::size_t accept = usage.find("\n  --accept-unsigned ");
    const std::size_t send = usage.find("\n  --send-unsigned ");
    const std::size_t help = usage.find("\n  --help ");
    ASSERT_NE(key, std::string::npos) << usage;
    // The rows must come as --port, --key-file, --accept-unsigned, --send-unsigned, --help: the
    // program's own, then the common ones, then help.
    EXPECT_LT(port, key);
    EXPECT_LT(key, accept);
    EXPECT_LT(accept, send);
    EXPECT_LT(send, help);
}

// A switch counts as set when its name is among the values, although its value there is empty; one
// that was not given reads as false.
TEST(KeyChoice, IsReadFromTheValues) {
    const std::vector<std::string_view> arguments{"--send-unsigned", "--key-file", "/etc/k"};
    const KeyChoice choice = ReadKeyChoice(ParseCommandLine(kWindowOnlySyntax, arguments));
    EXPECT_EQ(choice.keyFile, "/etc/k");
    EXPECT_FALSE(choice.acceptUnsigned);
    EXPECT_TRUE(choice.sendUnsigned);
    // Without --key-file the choice holds no file at all, which differs from a file with an empty
    // name.
    EXPECT_FALSE(ReadKeyChoice(ParseCommandLine(kWindowOnlySyntax, {})).keyFile.has_value());
}

}  // namespace
}  // namespace shell
