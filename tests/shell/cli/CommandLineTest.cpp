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

constexpr std::array<HeadlessOption, 2> kOptions{{
    {"--port", "N", "the port"},
    {"--on-state", "COMMAND", "the command"},
}};
constexpr CommandLineSyntax kHeadlessSyntax{
    .program = "Prog", .description = "What Prog does.\n", .headless = true, .headlessOptions = kOptions};
constexpr CommandLineSyntax kWindowOnlySyntax{.program = "Win", .description = "What Win does.\n"};

using Kind = ParsedCommandLine::Kind;

struct ParseCase {
    const char* name;
    bool headlessSyntax;
    std::vector<std::string_view> arguments;
    Kind kind;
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

INSTANTIATE_TEST_SUITE_P(
    Words, ParseTest,
    testing::Values(
        ParseCase{"Nothing", true, {}, Kind::Window, ""}, ParseCase{"Help", false, {"--help"}, Kind::Help, ""},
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
        ParseCase{"Twice", true, {"--headless", "--port", "1", "--port", "2"}, Kind::Error, "--port given twice"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(CommandLineValues, KeepsEachValueUnderItsOptionAsGiven) {
    const std::vector<std::string_view> arguments{"--on-state", "/bin/log role", "--headless", "--port", "-1"};
    const ParsedCommandLine parsed = ParseCommandLine(kHeadlessSyntax, arguments);
    ASSERT_EQ(parsed.kind, Kind::Headless);
    EXPECT_EQ(parsed.Value("--on-state"), "/bin/log role");
    EXPECT_EQ(parsed.Value("--port"), "-1");
    EXPECT_FALSE(parsed.Value("--headless"));
}

TEST(CommandLineUsage, ShowsSynopsisDescriptionAndEveryOption) {
    const std::string usage = UsageText(kHeadlessSyntax);
    EXPECT_EQ(
        usage.rfind("usage: Prog [--headless [--port N] [--on-state COMMAND]]\n       Prog --help | --version\n", 0),
        0u)
        << usage;
    EXPECT_NE(usage.find("What Prog does.\n"), std::string::npos);
    for (const char* row :
         {"  --headless ", "  --port N ", "  --on-state COMMAND  the command\n", "  --help ", "  --version "}) {
        EXPECT_NE(usage.find(row), std::string::npos) << row;
    }
}

TEST(CommandLineUsage, WindowOnlyProgramShowsNoHeadlessOption) {
    const std::string usage = UsageText(kWindowOnlySyntax);
    EXPECT_EQ(usage.rfind("usage: Win\n", 0), 0u) << usage;
    EXPECT_EQ(usage.find("--headless"), std::string::npos);
}

// The stand-in has no window: its options stand alone, by the same rules otherwise.
TEST(CommandLineWithoutWindow, TakesOptionsWithoutHeadless) {
    constexpr CommandLineSyntax kWindowless{.program = "Tool",
                                            .description = "What Tool does.\n",
                                            .headless = false,
                                            .headlessOptions = kOptions,
                                            .optionsWithoutHeadless = true};
    const std::vector<std::string_view> good{"--port", "9"};
    const ParsedCommandLine parsed = ParseCommandLine(kWindowless, good);
    EXPECT_EQ(parsed.kind, Kind::Window);
    EXPECT_EQ(parsed.Value("--port"), "9");
    const std::vector<std::string_view> headless{"--headless", "--port", "9"};
    EXPECT_EQ(ParseCommandLine(kWindowless, headless).error, "unknown option '--headless'");
    const std::vector<std::string_view> twice{"--port", "1", "--port", "2"};
    EXPECT_EQ(ParseCommandLine(kWindowless, twice).error, "--port given twice");
    const std::vector<std::string_view> help{"--bogus", "--help"};
    EXPECT_EQ(ParseCommandLine(kWindowless, help).kind, Kind::Help);
}

struct NumberCase {
    const char* name;
    const char* text;
    long low;
    long high;
    std::optional<long> expected;
};

class ReadOptionNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadOptionNumberTest, TakesStrictDecimalInRangeOnly) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(ReadOptionNumber(c.text, c.low, c.high), c.expected);
}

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
    EXPECT_EQ(VersionText("Prog"), "Prog " NNC_EXPECTED_VERSION "\n");
}

}  // namespace
}  // namespace shell
