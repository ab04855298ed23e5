#pragma once
// The command line of a program: --help and --version; for the window programs, the window
// toolkit's own options (Qt's, passed on to it untouched in window mode); for the window programs
// that can run without a window, --headless with its own options; for a program that has no
// window at all (a daemon), those options alone. Nothing here touches the display, so a program
// answers --help or a wrong option before the window toolkit starts.

#include <array>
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

// One option that takes a value and is allowed only with --headless (or, in a program without a
// window, on its own).
struct HeadlessOption {
    std::string_view name;       // "--port"
    std::string_view valueName;  // "N", shown in the usage
    std::string_view help;       // one line of the usage
};

// An option that every mode of the program takes, with a window, with --headless or in a program
// without a window: the shared key's. An empty valueName makes it a switch, given alone.
struct CommonOption {
    std::string_view name;       // "--key-file"
    std::string_view valueName;  // "FILE"; empty for a switch
    std::string_view help;       // one line of the usage
};

// An option that QGuiApplication or QApplication documents (on X11 also the xcb platform's).
struct ToolkitOption {
    std::string_view name;  // "-style"
    bool takesValue;        // the next word is its value ("-style Fusion")
    bool equalsForm;        // Qt also takes "-style=Fusion"
};

inline constexpr std::string_view kPlatformOption = "-platform";
inline constexpr std::string_view kDisplayOption = "-display";

inline constexpr std::array<ToolkitOption, 21> kToolkitOptions{{
    {kPlatformOption, true, false},
    {"-platformpluginpath", true, false},
    {"-platformtheme", true, false},
    {"-plugin", true, false},
    {"-qwindowgeometry", true, false},
    {"-qwindowicon", true, false},
    {"-qwindowtitle", true, false},
    {"-reverse", false, false},
    {"-session", true, false},
    {"-style", true, true},
    {"-stylesheet", true, true},
    {"-widgetcount", false, false},
    {kDisplayOption, true, false},
    {"-geometry", true, false},
    {"-name", true, false},
    {"-visual", true, false},
    {"-ncols", true, false},
    {"-cmap", false, false},
    {"-nograb", false, false},
    {"-dograb", false, false},
    {"-sync", false, false},
}};

struct CommandLineSyntax {
    std::string_view program;
    // What the program does, its window, its ports and where its manual is: the usage's body.
    std::string_view description;
    // Whether the program accepts --headless, and the options that go with it.
    bool headless = false;
    // A program without a window: its options stand alone, there is no --headless, and every
    // command line that is not --help, --version or wrong runs it as with --headless.
    bool windowless = false;
    std::span<const HeadlessOption> headlessOptions{};
    // Options taken in every mode, after the others in the usage.
    std::span<const CommonOption> commonOptions{};
};

struct ParsedCommandLine {
    enum class Kind { Window, Headless, Help, Version, Error } kind = Kind::Window;
    std::string error;  // Error only: what was wrong, without the program's name
    // The headless and common options given, in the order given, each at most once; a switch
    // with an empty value.
    std::vector<std::pair<std::string_view, std::string_view>> values;
    // The toolkit's options given (Window only), in the order given, with their values (empty
    // for one without); the arguments still hold them for the toolkit to read.
    std::vector<std::pair<std::string_view, std::string_view>> toolkitOptions;

    std::optional<std::string_view> Value(std::string_view name) const;
    // Whether the option (a switch, or one with a value) was given.
    bool Has(std::string_view name) const { return Value(name).has_value(); }
    // The last value given to the toolkit's option `name`, as the toolkit takes the last.
    std::optional<std::string_view> ToolkitValue(std::string_view name) const;
};

// The arguments after the program's name. --help and --version answer at once, whatever else
// is given; every other word must be an option of the syntax or one of kToolkitOptions (with
// its value), the latter only in window mode.
[[nodiscard]] ParsedCommandLine ParseCommandLine(const CommandLineSyntax& syntax,
                                                 std::span<const std::string_view> arguments);

// An option's number: decimal digits only, from `low` to `high`; nothing otherwise.
[[nodiscard]] std::optional<long> ReadOptionNumber(std::string_view text, long low, long high);

std::string UsageText(const CommandLineSyntax& syntax);
// For an option's value that the program finds wrong: "PROGRAM: error" and the usage on standard
// error; returns the status of a wrong command line.
int ReportUsageError(const CommandLineSyntax& syntax, std::string_view error);
// What every program does with --help, --version and a wrong command line, on the standard
// streams: the status to end with; nothing for a command line that runs the program.
[[nodiscard]] std::optional<int> AnswerCommandLine(const CommandLineSyntax& syntax, const ParsedCommandLine& parsed);
// "PROGRAM VERSION", one line.
std::string VersionText(std::string_view program);

}  // namespace shell
