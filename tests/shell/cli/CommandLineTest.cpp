// The window programs' command line: what each word leads to, and what the usage shows.

#include "shell/cli/CommandLine.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/cli/ProgramVersion.h"

namespace shell {
namespace {

// Runs argument lists through ParseCommandLine against three kinds of program: one with a window
// and a headless mode, one with a window alone and one without a window. The syntax decides which
// words are known, and the result carries a kind, an error text and the values found, which the
// tests read back through Value and ToolkitValue. Most of the rules stand as rows of parameterised
// tests. The rest covers the usage built from the same syntax, the report of a usage error, the
// strict reading of numbers and the version text.
constexpr std::array<HeadlessOption, 2> kOptions{{
    {"--port", "N", "the port"},
    {"--on-state", "COMMAND", "the command"},
}};
// The two options belong to the headless mode here: --port without --headless is an error, in
// whatever order the words come.
constexpr CommandLineSyntax kHeadlessSyntax{
    .program = "Prog", .description = "What Prog does.\n", .headless = true, .headlessOptions = kOptions};
// Has neither a headless mode nor options of its own, so --headless is an unknown word to it.
constexpr CommandLineSyntax kWindowOnlySyntax{.program = "Win", .description = "What Win does.\n"};
// Takes the same options as the headless syntax, but they stand alone and an empty command line
// already means Headless.
constexpr CommandLineSyntax kWindowlessSyntax{
    .program = "progd", .description = "What progd does.\n", .windowless = true, .headlessOptions = kOptions};

using Kind = ParsedCommandLine::Kind;

// One row for both parse tests. The arguments are views of string literals, which live as long as
// the program, so rows can be copied freely.
struct ParseCase {
    const char* name;
    // True picks kHeadlessSyntax and false kWindowOnlySyntax; the windowless test does not read
    // it.
    bool headlessSyntax;
    std::vector<std::string_view> arguments;
    Kind kind;
    // Empty in the rows that are no error, and compared there too, so a stray message beside a
    // good kind fails the test.
    std::string error;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesKindAndError) {
    const ParseCase& c = GetParam();
    const ParsedCommandLine parsed =
        ParseCommandLine(c.headlessSyntax ? kHeadlessSyntax : kWindowOnlySyntax, c.arguments);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.error, c.error);
}

// The rows fix what wins when rules meet. "--port 9 --headless" is accepted, so whether --port
// lacks --headless can be told only once the whole line is read. In "--port --version" the second
// word is not taken as the port's value, whereas "-qwindowtitle --help-me" does take its next
// word, as that is neither --help nor --version. The "=" form works for -stylesheet but not for
// -platform or the program's own options. The last argument turns each row's name into the test's
// name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseTest,
    testing::Values(ParseCase{"Nothing", true, {}, Kind::Window, ""},
                    ParseCase{"Help", false, {"--help"}, Kind::Help, ""},
                    ParseCase{"ShortHelp", false, {"-h"}, Kind::Help, ""},
                    ParseCase{"Version", false, {"--version"}, Kind::Version, ""},
                    // --help and --version answer whatever else stands on the line.
                    ParseCase{"HelpAfterWrongOption", true, {"--bogus", "--help"}, Kind::Help, ""},
                    ParseCase{"VersionAfterMissingValue", true, {"--port", "--version"}, Kind::Version, ""},
                    ParseCase{"Unknown", false, {"--bogus"}, Kind::Error, "unknown option '--bogus'"},
                    ParseCase{"Stray", true, {"file"}, Kind::Error, "unknown option 'file'"},
                    ParseCase{"EqualsForm", true, {"--headless", "--port=1"}, Kind::Error, "unknown option '--port=1'"},
                    ParseCase{"HeadlessWhereNone", false, {"--headless"}, Kind::Error, "unknown option '--headless'"},
                    ParseCase{"Headless", true, {"--headless"}, Kind::Headless, ""},
                    ParseCase{"HeadlessWithOption", true, {"--headless", "--port", "9"}, Kind::Headless, ""},
                    ParseCase{"OptionBeforeHeadless", true, {"--port", "9", "--headless"}, Kind::Headless, ""},
                    ParseCase{"OptionWithoutHeadless", true, {"--port", "9"}, Kind::Error, "--port needs --headless"},
                    ParseCase{"MissingValue", true, {"--headless", "--port"}, Kind::Error, "--port needs a value"},
                    ParseCase{
                        "Twice", true, {"--headless", "--port", "1", "--port", "2"}, Kind::Error, "--port given twice"},
                    // Qt's own options, one row per kind: with a value, in the "=" form, a flag, an X11 one.
                    ParseCase{"ToolkitWithValue", false, {"-style", "Fusion"}, Kind::Window, ""},
                    ParseCase{"ToolkitEqualsForm", false, {"-stylesheet=a.qss"}, Kind::Window, ""},
                    ParseCase{"ToolkitFlag", false, {"-reverse"}, Kind::Window, ""},
                    ParseCase{"ToolkitX11WithValue", false, {"-display", ":7"}, Kind::Window, ""},
                    ParseCase{"ToolkitX11Flag", false, {"-nograb"}, Kind::Window, ""},
                    ParseCase{"ToolkitValueLooksLikeAnOption", false, {"-qwindowtitle", "--help-me"}, Kind::Window, ""},
                    ParseCase{"ToolkitMissingValue", false, {"-platform"}, Kind::Error, "-platform needs a value"},
                    ParseCase{"ToolkitEqualsWhereQtTakesNone",
                              false,
                              {"-platform=offscreen"},
                              Kind::Error,
                              "unknown option '-platform=offscreen'"},
                    ParseCase{"ToolkitNearMiss", false, {"-styles", "Fusion"}, Kind::Error, "unknown option '-styles'"},
                    ParseCase{"ToolkitWithHeadless",
                              true,
                              {"--headless", "-style", "Fusion"},
                              Kind::Error,
                              "-style is a window option, not for --headless"},
                    ParseCase{"ToolkitBesideHeadlessOption",
                              true,
                              {"-style", "Fusion", "--port", "9"},
                              Kind::Error,
                              "--port needs --headless"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A program without a window: the same options stand alone, and --headless is none of them.
class WindowlessParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(WindowlessParseTest, GivesKindAndError) {
    const ParseCase& c = GetParam();
    const ParsedCommandLine parsed = ParseCommandLine(kWindowlessSyntax, c.arguments);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.error, c.error);
}

// With no words the kind is Headless, where the other two syntaxes give Window. Help still wins
// where a value is due: "--port --help" is Help, while "--port" alone is an error.
INSTANTIATE_TEST_SUITE_P(
    Words, WindowlessParseTest,
    testing::Values(ParseCase{"Nothing", false, {}, Kind::Headless, ""},
                    ParseCase{"Option", false, {"--port", "9"}, Kind::Headless, ""},
                    ParseCase{"TwoOptions", false, {"--on-state", "/bin/true", "--port", "9"}, Kind::Headless, ""},
                    ParseCase{"Help", false, {"--port", "--help"}, Kind::Help, ""},
                    ParseCase{"Version", false, {"--version"}, Kind::Version, ""},
                    ParseCase{"NoHeadless", false, {"--headless"}, Kind::Error, "unknown option '--headless'"},
                    ParseCase{"MissingValue", false, {"--port"}, Kind::Error, "--port needs a value"},
                    ParseCase{"Twice", false, {"--port", "1", "--port", "2"}, Kind::Error, "--port given twice"},
                    ParseCase{"Stray", false, {"9"}, Kind::Error, "unknown option '9'"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Parsing does not judge a value: "-1" is kept as text although it looks like an option, and
// "/bin/log role" is not split at the space. Ranges are a matter for ReadOptionNumber.
TEST(CommandLineValues, KeepsEachValueUnderItsOptionAsGiven) {
    const std::vector<std::string_view> arguments{"--on-state", "/bin/log role", "--headless", "--port", "-1"};
    const ParsedCommandLine parsed = ParseCommandLine(kHeadlessSyntax, arguments);
    ASSERT_EQ(parsed.kind, Kind::Headless);
    EXPECT_EQ(parsed.Value("--on-state"), "/bin/log role");
    EXPECT_EQ(parsed.Value("--port"), "-1");
    // --headless sets the kind and leaves no value behind, so asking for it gives nothing.
    EXPECT_FALSE(parsed.Value("--headless"));
}

// Every option of the table, as Qt takes it, leaves the program in window mode with its value.
TEST(CommandLineToolkit, EveryOptionOfTheTableIsTakenWithItsValue) {
    // Walks the table itself, so an option added there is tested without a new row.
    for (const ToolkitOption& option : kToolkitOptions) {
        std::vector<std::string_view> arguments{option.name};
        if (option.takesValue) arguments.push_back("v1");
        const ParsedCommandLine parsed = ParseCommandLine(kWindowOnlySyntax, arguments);
        EXPECT_EQ(parsed.kind, Kind::Window) << option.name << ": " << parsed.error;
        // A flag is recorded with an empty value, which differs from an option that was not given:
        // that one yields no value at all.
        EXPECT_EQ(parsed.ToolkitValue(option.name), option.takesValue ? "v1" : "") << option.name;
        // Options without the "=" form are done here; the row for "-platform=offscreen" shows such
        // a word refused.
        if (!option.equalsForm) continue;
        // A named string, because the argument list holds a mere view of it and the text has to
        // outlive the parse and the check that follows.
        const std::string joined = std::string(option.name) + "=v2";
        const ParsedCommandLine equals = ParseCommandLine(kWindowOnlySyntax, std::vector<std::string_view>{joined});
        EXPECT_EQ(equals.ToolkitValue(option.name), "v2") << option.name;
    }
}

// Unlike the program's own options, where a second --port is an error, a toolkit option may be
// repeated.
TEST(CommandLineToolkit, TheLastValueCountsAsForQt) {
    const ParsedCommandLine parsed = ParseCommandLine(
        kHeadlessSyntax, std::vector<std::string_view>{"-platform", "xcb", "-reverse", "-platform", "offscreen"});
    ASSERT_EQ(parsed.kind, Kind::Window);
    EXPECT_EQ(parsed.ToolkitValue(kPlatformOption), "offscreen");
    EXPECT_FALSE(parsed.ToolkitValue(kDisplayOption));
    // Both -platform entries and -reverse are kept, so ToolkitValue has to pick the later of the
    // two.
    EXPECT_EQ(parsed.toolkitOptions.size(), 3u);
}

TEST(CommandLineUsage, ShowsSynopsisDescriptionAndEveryOption) {
    const std::string usage = UsageText(kHeadlessSyntax);
    // rfind with position 0 can match at the start alone, so a result of 0 means that the usage
    // begins with this text.
    EXPECT_EQ(
        usage.rfind("usage: Prog [--headless [--port N] [--on-state COMMAND]]\n       Prog --help | --version\n", 0),
        0u)
        << usage;
    EXPECT_NE(usage.find("What Prog does.\n"), std::string::npos);
    // The leading spaces tell a row of the option list from the synopsis, where a bracket stands
    // before the name. "--on-state COMMAND" is the widest entry, so the gap of two spaces before
    // its text is exact; the other rows are checked no further than the first space, as their
    // padding follows the widest.
    for (const char* row :
         {"  --headless ", "  --port N ", "  --on-state COMMAND  the command\n", "  --help ", "  --version "}) {
        EXPECT_NE(usage.find(row), std::string::npos) << row;
    }
}

TEST(CommandLineUsage, WindowOnlyProgramShowsNoHeadlessOption) {
    const std::string usage = UsageText(kWindowOnlySyntax);
    // The line ends right after the name: without options of its own the synopsis has no brackets.
    EXPECT_EQ(usage.rfind("usage: Win\n", 0), 0u) << usage;
    EXPECT_EQ(usage.find("--headless"), std::string::npos);
}

TEST(CommandLineUsage, WindowlessProgramShowsItsOptionsWithoutHeadless) {
    const std::string usage = UsageText(kWindowlessSyntax);
    // Each option has its own brackets, not nested in a --headless group as in the usage of Prog.
    EXPECT_EQ(usage.rfind("usage: progd [--port N] [--on-state COMMAND]\n       progd --help | --version\n", 0), 0u)
        << usage;
    EXPECT_EQ(usage.find("--headless"), std::string::npos) << usage;
    EXPECT_NE(usage.find("  --on-state COMMAND  the command\n"), std::string::npos) << usage;
}

TEST(CommandLineUsageError, IsTheErrorThenTheUsageOnStandardError) {
    // Standard error is redirected until GetCapturedStderr, so the call under test has to stand
    // between the two.
    testing::internal::CaptureStderr();
    // Returns the exit status and does not end the process, which leaves the exit to the caller.
    const int status = ReportUsageError(kWindowlessSyntax, "--port needs a number");
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitUsage);
    EXPECT_EQ(error, "progd: --port needs a number\n" + UsageText(kWindowlessSyntax));
}

// The stand-in has no window: its options stand alone, by the same rules otherwise.
TEST(CommandLineWithoutWindow, TakesOptionsWithoutHeadless) {
    constexpr CommandLineSyntax kWindowless{
        .program = "Tool", .description = "What Tool does.\n", .windowless = true, .headlessOptions = kOptions};
    const std::vector<std::string_view> good{"--port", "9"};
    const ParsedCommandLine parsed = ParseCommandLine(kWindowless, good);
    EXPECT_EQ(parsed.kind, Kind::Headless);
    EXPECT_EQ(parsed.Value("--port"), "9");
    const std::vector<std::string_view> headless{"--headless", "--port", "9"};
    // The kind is not compared here; the error text alone shows that --headless was taken for an
    // unknown word.
    EXPECT_EQ(ParseCommandLine(kWindowless, headless).error, "unknown option '--headless'");
    const std::vector<std::string_view> twice{"--port", "1", "--port", "2"};
    EXPECT_EQ(ParseCommandLine(kWindowless, twice).error, "--port given twice");
    const std::vector<std::string_view> help{"--bogus", "--help"};
    EXPECT_EQ(ParseCommandLine(kWindowless, help).kind, Kind::Help);
}

// The limits are inclusive: with 1 and 65535, both "1" and "65535" are read, while "0" and "65536"
// are not.
struct NumberCase {
    const char* name;
    const char* text;
    long low;
    long high;
    // Empty means refused. A zero that was read is a value, so "0" with a lower limit of 0 expects
    // 0 and not an empty result.
    std::optional<long> expected;
};

class ReadOptionNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadOptionNumberTest, TakesStrictDecimalInRangeOnly) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(ReadOptionNumber(c.text, c.low, c.high), c.expected);
}

// Leading zeros pass, so "007" gives 7, and they do not make the number octal. "-5" lies within
// -10 to 10 and is still refused, for its sign. The overflow row is larger than a 64-bit long can
// hold and must come back empty, neither wrapped nor cut to the upper limit.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadOptionNumberTest,
    testing::Values(NumberCase{"Plain", "8100", 1, 65535, 8100}, NumberCase{"Low", "1", 1, 65535, 1},
                    NumberCase{"High", "65535", 1, 65535, 65535}, NumberCase{"Zero", "0", 0, 65535, 0},
                    NumberCase{"LeadingZeros", "007", 1, 65535, 7}, NumberCase{"BelowLow", "0", 1, 65535, {}},
                    NumberCase{"AboveHigh", "65536", 1, 65535, {}},
                    // A minus zero or a sign is no strict decimal, even where the value is in range.
                    NumberCase{"MinusZero", "-0", 0, 65535, {}}, NumberCase{"MinusZeros", "-000", 0, 65535, {}},
                    NumberCase{"Minus", "-5", -10, 10, {}}, NumberCase{"Plus", "+5", 0, 65535, {}},
                    NumberCase{"Empty", "", 0, 65535, {}}, NumberCase{"Space", " 5", 0, 65535, {}},
                    NumberCase{"TrailingSpace", "5 ", 0, 65535, {}}, NumberCase{"Letters", "5x", 0, 65535, {}},
                    NumberCase{"Hex", "0x10", 0, 65535, {}},
                    NumberCase{"Overflow", "99999999999999999999999", 0, 65535, {}}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(CommandLineVersion, IsTheProjectVersionOnOneLine) {
    // The build passes the version that project() declares.
    EXPECT_EQ(ProgramVersion(), NNC_EXPECTED_VERSION);
    // The macro has to be a string literal, since the three pieces are joined at compile time.
    EXPECT_EQ(VersionText("Prog"), "Prog " NNC_EXPECTED_VERSION "\n");
}

}  // namespace
}  // namespace shell
