#pragma once
// The command line of a window program: --help and --version, and for the programs that can run
// without a window, --headless with its own options. Nothing here touches the display, so a
// program answers --help or a wrong option before the window toolkit starts.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kShortHelpOption = "-h";
inline constexpr std::string_view kVersionOption = "--version";
inline constexpr std::string_view kHeadlessOption = "--headless";

// Exit statuses of the command-line answers and of a start that cannot go on.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// One option that takes a value and is allowed only with --headless.
struct HeadlessOption {
    std::string_view name;       // "--port"
    std::string_view valueName;  // "N", shown in the usage
    std::string_view help;       // one line of the usage
};

struct CommandLineSyntax {
    std::string_view program;
    // What the program does, its window, its ports and where its manual is: the usage's body.
    std::string_view description;
    // Whether the program accepts --headless, and the options that go with it.
    bool headless = false;
    std::span<const HeadlessOption> headlessOptions{};
    // A program without a window (the stand-in) takes its options without --headless.
    bool optionsWithoutHeadless = false;
};

struct ParsedCommandLine {
    enum class Kind { Window, Headless, Help, Version, Error } kind = Kind::Window;
    std::string error;  // Error only: what was wrong, without the program's name
    // The headless options given, in the order given, each at most once.
    std::vector<std::pair<std::string_view, std::string_view>> values;

    std::optional<std::string_view> Value(std::string_view name) const;
};

// The arguments after the program's name. --help and --version answer at once, whatever else
// is given; every other word must be an option of the syntax.
ParsedCommandLine ParseCommandLine(const CommandLineSyntax& syntax, std::span<const std::string_view> arguments);

// An option's number: decimal digits only, from `low` to `high`; nothing otherwise.
std::optional<long> ReadOptionNumber(std::string_view text, long low, long high);

std::string UsageText(const CommandLineSyntax& syntax);
// "PROGRAM VERSION", one line.
std::string VersionText(std::string_view program);

}  // namespace shell
