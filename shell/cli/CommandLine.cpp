/*
 * Turns a program's argument words into a ParsedCommandLine and answers the cases that end the
 * program before it does any work. ParseCommandLine matches each word against the syntax's tables
 * and the toolkit's, takes the following word where an option needs a value, and checks what
 * depends on the mode after the last word. AnswerCommandLine then prints the help, version or
 * error and gives an exit status, or gives nothing when the program is to run. Parsed names and
 * values are views into the option tables and the caller's argument text, so both must outlive the
 * result.
 */
#include "shell/cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "shell/cli/ProgramVersion.h"

namespace shell {
namespace {

// Builds a fresh result, so options read before the mistake are not handed on. The text leaves out
// the program's name, which ReportUsageError puts in front.
ParsedCommandLine Error(std::string text) {
    ParsedCommandLine parsed;
    parsed.kind = ParsedCommandLine::Kind::Error;
    parsed.error = std::move(text);
    return parsed;
}

// ParseCommandLine uses the null result in two ways: to report an unknown word, and at its end to
// tell common options, which may stand without --headless, from headless ones. The pointer goes
// into the syntax's own table.
const HeadlessOption* FindOption(const CommandLineSyntax& syntax, std::string_view name) {
    const auto found = std::find_if(syntax.headlessOptions.begin(), syntax.headlessOptions.end(),
                                    [name](const HeadlessOption& option) { return option.name == name; });
    return found == syntax.headlessOptions.end() ? nullptr : &*found;
}

const CommonOption* FindCommonOption(const CommandLineSyntax& syntax, std::string_view name) {
    const auto found = std::find_if(syntax.commonOptions.begin(), syntax.commonOptions.end(),
                                    [name](const CommonOption& option) { return option.name == name; });
    return found == syntax.commonOptions.end() ? nullptr : &*found;
}

// The toolkit's option that `argument` is, in either form; its value when given with "=".
struct ToolkitMatch {
    const ToolkitOption* option = nullptr;
    std::optional<std::string_view> joinedValue;
};

ToolkitMatch FindToolkitOption(std::string_view argument) {
    for (const ToolkitOption& option : kToolkitOptions) {
        if (argument == option.name) return {&option, std::nullopt};
        // The '=' must come right after the name, because one name can begin another:
        // "-stylesheet=a.qss" starts with "-style", but its character 6 is 's', so the search goes
        // on to "-stylesheet".
        if (option.equalsForm && argument.starts_with(option.name) && argument.size() > option.name.size() &&
            argument[option.name.size()] == '=') {
            // "-style=Fusion" gives "Fusion", from character 7 on. "-style=" gives an empty value
            // that still counts as present, so ParseCommandLine does not take the next word for
            // it.
            return {&option, argument.substr(option.name.size() + 1)};
        }
    }
    return {};
}

}  // namespace

// A switch that was given returns an empty view, one that was not returns nullopt. Has rests on
// that difference, so test the optional and not the text.
std::optional<std::string_view> ParsedCommandLine::Value(std::string_view name) const {
    for (const auto& [option, value] : values) {
        if (option == name) return value;
    }
    return std::nullopt;
}

std::optional<std::string_view> ParsedCommandLine::ToolkitValue(std::string_view name) const {
    // Runs to the end instead of stopping at the first match: "-style A -style B" gives B.
    std::optional<std::string_view> found;
    for (const auto& [option, value] : toolkitOptions) {
        if (option == name) found = value;
    }
    return found;
}

ParsedCommandLine ParseCommandLine(const CommandLineSyntax& syntax, std::span<const std::string_view> arguments) {
    // A separate pass, so that help or the version wins over a mistake earlier in the line, and
    // even over the word's place as a value: "--port --help" is Help, not a port named "--help".
    for (const std::string_view argument : arguments) {
        if (argument == kHelpOption || argument == kShortHelpOption) {
            ParsedCommandLine parsed;
            parsed.kind = ParsedCommandLine::Kind::Help;
            return parsed;
        }
        if (argument == kVersionOption) {
            ParsedCommandLine parsed;
            parsed.kind = ParsedCommandLine::Kind::Version;
            return parsed;
        }
    }
    ParsedCommandLine parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Where the syntax does not accept --headless, the word falls through the tables below and
        // ends as an unknown option. Giving it twice changes nothing.
        if (syntax.headless && argument == kHeadlessOption) {
            parsed.kind = ParsedCommandLine::Kind::Headless;
            continue;
        }
        // In a windowless program a toolkit option is not recognised here and is looked up among
        // the program's own options instead.
        if (const ToolkitMatch toolkit = FindToolkitOption(argument); !syntax.windowless && toolkit.option != nullptr) {
            if (toolkit.joinedValue) {
                parsed.toolkitOptions.emplace_back(toolkit.option->name, *toolkit.joinedValue);
            } else if (!toolkit.option->takesValue) {
                parsed.toolkitOptions.emplace_back(toolkit.option->name, std::string_view());
            } else if (i + 1 >= arguments.size()) {
                return Error(std::string(argument) + " needs a value");
            } else {
                // The increment also steps the loop past the value, whatever it looks like: in
                // "-name --headless" the second word is a value and does not change the mode.
                parsed.toolkitOptions.emplace_back(toolkit.option->name, arguments[++i]);
            }
            continue;
        }
        if (const CommonOption* common = FindCommonOption(syntax, argument)) {
            // Toolkit options may repeat, but these may not, so Value can stop at its first match.
            if (parsed.Value(argument)) return Error(std::string(argument) + " given twice");
            if (common->valueName.empty()) {
                parsed.values.emplace_back(common->name, std::string_view());
                continue;
            }
            if (i + 1 >= arguments.size()) return Error(std::string(argument) + " needs a value");
            parsed.values.emplace_back(common->name, arguments[++i]);
            continue;
        }
        const HeadlessOption* option = FindOption(syntax, argument);
        if (option == nullptr) return Error("unknown option '" + std::string(argument) + "'");
        if (i + 1 >= arguments.size()) return Error(std::string(argument) + " needs a value");
        if (parsed.Value(argument)) return Error(std::string(argument) + " given twice");
        parsed.values.emplace_back(option->name, arguments[++i]);
    }
    // The mode is settled only after the last word, since --headless may follow the options that
    // need it: "--port 5 --headless" is accepted, "--port 5" alone is an error in a window
    // program.
    if (syntax.windowless) {
        parsed.kind = ParsedCommandLine::Kind::Headless;
    } else if (parsed.kind != ParsedCommandLine::Kind::Headless) {
        for (const auto& given : parsed.values) {
            if (FindOption(syntax, given.first) != nullptr) {
                return Error(std::string(given.first) + " needs " + std::string(kHeadlessOption));
            }
        }
    }
    // Toolkit options are collected in either mode and refused here, for the same reason of order.
    // The message can name --headless because a windowless program collects none.
    if (parsed.kind == ParsedCommandLine::Kind::Headless && !parsed.toolkitOptions.empty()) {
        return Error(std::string(parsed.toolkitOptions.front().first) + " is a window option, not for " +
                     std::string(kHeadlessOption));
    }
    return parsed;
}

std::optional<long> ReadOptionNumber(std::string_view text, long low, long high) {
    // from_chars takes a leading minus, so "-0" would pass the range check.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12x" stops at 'x' and is refused, as is a number too large
    // for long. Leading zeros pass, so "007" is 7.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

std::string UsageText(const CommandLineSyntax& syntax) {
    const std::string program(syntax.program);
    std::string text = "usage: " + program;
    if (syntax.headless) {
        text += " [" + std::string(kHeadlessOption);
        for (const HeadlessOption& option : syntax.headlessOptions) {
            text += " [" + std::string(option.name) + " " + std::string(option.valueName) + "]";
        }
        text += "]";
    } else if (syntax.windowless) {
        for (const HeadlessOption& option : syntax.headlessOptions) {
            text += " [" + std::string(option.name) + " " + std::string(option.valueName) + "]";
        }
    }
    for (const CommonOption& option : syntax.commonOptions) {
        text += " [" + std::string(option.name) + (option.valueName.empty() ? "" : " ") +
                std::string(option.valueName) + "]";
    }
    text += "\n       " + program + " --help | --version\n\n";
    text += syntax.description;
    text += "\noptions:\n";
    // The rows are collected before any is printed, because the help column's position depends on
    // the widest name.
    std::vector<std::pair<std::string, std::string_view>> rows;
    if (syntax.headless) rows.emplace_back(std::string(kHeadlessOption), "run without a window (see above)");
    for (const HeadlessOption& option : syntax.headlessOptions) {
        rows.emplace_back(std::string(option.name) + " " + std::string(option.valueName), option.help);
    }
    for (const CommonOption& option : syntax.commonOptions) {
        rows.emplace_back(
            std::string(option.name) + (option.valueName.empty() ? "" : " ") + std::string(option.valueName),
            option.help);
    }
    rows.emplace_back(std::string(kHelpOption), "this text");
    rows.emplace_back(std::string(kVersionOption), "the version");
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    for (const auto& [name, help] : rows) {
        // With a widest name of 17 characters, "--help" (6) is followed by 17 - 6 + 2 = 13 spaces.
        // The width is the maximum over these same rows, so the unsigned subtraction cannot wrap.
        text += "  " + name + std::string(width - name.size() + 2, ' ') + std::string(help) + "\n";
    }
    if (!syntax.windowless)
        text += "The window also takes Qt's own options (-platform NAME, -style NAME, -reverse, ...).\n";
    return text;
}

int ReportUsageError(const CommandLineSyntax& syntax, std::string_view error) {
    std::cerr << syntax.program << ": " << error << "\n" << UsageText(syntax);
    return kExitUsage;
}

// Requested text goes to standard output with a success status, while a wrong command line goes to
// standard error through ReportUsageError. Window and Headless give nullopt, which tells the
// caller to go on.
std::optional<int> AnswerCommandLine(const CommandLineSyntax& syntax, const ParsedCommandLine& parsed) {
    switch (parsed.kind) {
        case ParsedCommandLine::Kind::Help: std::cout << UsageText(syntax); return kExitSuccess;
        case ParsedCommandLine::Kind::Version: std::cout << VersionText(syntax.program); return kExitSuccess;
        case ParsedCommandLine::Kind::Error: return ReportUsageError(syntax, parsed.error);
        case ParsedCommandLine::Kind::Window:
        case ParsedCommandLine::Kind::Headless: break;
    }
    return std::nullopt;
}

std::string VersionText(std::string_view program) {
    return std::string(program) + " " + std::string(ProgramVersion()) + "\n";
}

}  // namespace shell
