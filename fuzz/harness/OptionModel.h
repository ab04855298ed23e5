#pragma once
// The harnesses' own reading of command lines and dotted addresses, kept apart from the code
// under test: a number is one or more decimal digits and nothing else, in range; an address is
// four such numbers of one to three digits, 0 to 255, joined by points.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/harness/FuzzInput.h"

namespace fuzz {

inline bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

inline std::optional<long> ModelNumber(std::string_view text, long low, long high) {
    if (!AllDigits(text)) return std::nullopt;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    constexpr std::size_t kLongestInRange = 18;  // every range the programs use fits
    if (text.size() > kLongestInRange) return std::nullopt;
    long value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    if (value < low || value > high) return std::nullopt;
    return value;
}

inline std::optional<std::array<std::uint8_t, 4>> ModelDotted(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t point = i + 1 == bytes.size() ? text.size() : text.find('.');
        if (point == std::string_view::npos || point > 3) return std::nullopt;
        const std::optional<long> value = ModelNumber(text.substr(0, point), 0, 255);
        if (!value) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(*value);
        text.remove_prefix(i + 1 == bytes.size() ? point : point + 1);
    }
    return bytes;
}

// What a command line leads to, by the programs' rules: --help, -h or --version anywhere
// answers (the first of them); otherwise each word is --headless (where the program has it), one
// of Qt's own options with its value (where the program has a window, and then not with
// --headless), or one of its options followed by its value, each option at most once; options
// need --headless unless the program has no window at all, which always runs as headless; the
// common options (a switch alone, or one with its value, each at most once) go in every mode.
struct ModelSyntax {
    bool headless = false;
    std::vector<std::string_view> options;
    bool windowless = false;
    // Options of every mode (the shared key's): the name, and whether a value follows.
    std::vector<std::pair<std::string_view, bool>> common;
};

struct ModelLine {
    enum class Kind { Window, Headless, Help, Version, Error } kind = Kind::Window;
    std::string error;
    std::vector<std::pair<std::string_view, std::string_view>> values;
    std::vector<std::pair<std::string_view, std::string_view>> toolkit;
};

// Qt's documented options: those that take a value, and the two that also take it after "=".
inline constexpr std::array<std::string_view, 15> kQtValueOptions = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-style",  "-stylesheet",
    "-display",     "-geometry",           "-name",          "-visual", "-ncols"};
inline constexpr std::array<std::string_view, 6> kQtFlagOptions = {"-reverse", "-widgetcount", "-cmap",
                                                                   "-nograb",  "-dograb",      "-sync"};
inline constexpr std::array<std::string_view, 2> kQtJoinedOptions = {"-style", "-stylesheet"};

inline ModelLine ModelCommandLine(const ModelSyntax& syntax, std::span<const std::string_view> words) {
    ModelLine line;
    for (const std::string_view word : words) {
        if (word == "--help" || word == "-h" || word == "--version") {
            line.kind = word == "--version" ? ModelLine::Kind::Version : ModelLine::Kind::Help;
            return line;
        }
    }
    const auto error = [](std::string text) {
        ModelLine wrong;
        wrong.kind = ModelLine::Kind::Error;
        wrong.error = std::move(text);
        return wrong;
    };
    bool headless = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (syntax.headless && word == "--headless") {
            headless = true;
            continue;
        }
        if (!syntax.windowless) {
            bool toolkit = false;
            for (const std::string_view option : kQtJoinedOptions) {
                if (word.size() > option.size() && word.starts_with(option) && word[option.size()] == '=') {
                    line.toolkit.emplace_back(option, word.substr(option.size() + 1));
                    toolkit = true;
                }
            }
            for (const std::string_view option : kQtFlagOptions) {
                if (word == option) {
                    line.toolkit.emplace_back(option, std::string_view());
                    toolkit = true;
                }
            }
            for (const std::string_view option : kQtValueOptions) {
                if (word != option) continue;
                if (i + 1 == words.size()) return error(std::string(word) + " needs a value");
                line.toolkit.emplace_back(option, words[++i]);
                toolkit = true;
            }
            if (toolkit) continue;
        }
        bool common = false;
        bool commonValue = false;
        for (const auto& [option, takesValue] : syntax.common) {
            if (option == word) {
                common = true;
                commonValue = takesValue;
            }
        }
        if (common) {
            for (const auto& given : line.values) {
                if (given.first == word) return error(std::string(word) + " given twice");
            }
            if (!commonValue) {
                line.values.emplace_back(word, std::string_view());
                continue;
            }
            if (i + 1 == words.size()) return error(std::string(word) + " needs a value");
            line.values.emplace_back(word, words[++i]);
            continue;
        }
        bool known = false;
        for (const std::string_view option : syntax.options) known = known || option == word;
        if (!known) return error("unknown option '" + std::string(word) + "'");
        if (i + 1 == words.size()) return error(std::string(word) + " needs a value");
        for (const auto& given : line.values) {
            if (given.first == word) return error(std::string(word) + " given twice");
        }
        line.values.emplace_back(word, words[i + 1]);
        ++i;
    }
    if (!headless && !syntax.windowless) {
        for (const auto& given : line.values) {
            bool headlessOnly = false;
            for (const std::string_view option : syntax.options) headlessOnly = headlessOnly || option == given.first;
            if (headlessOnly) return error(std::string(given.first) + " needs --headless");
        }
    }
    if ((headless || syntax.windowless) && !line.toolkit.empty()) {
        return error(std::string(line.toolkit.front().first) + " is a window option, not for --headless");
    }
    line.kind = headless || syntax.windowless ? ModelLine::Kind::Headless : ModelLine::Kind::Window;
    return line;
}

// Words a fuzz input chooses: the options and answers every program knows, numbers at and
// around the edges of each range with and without a sign, and raw bytes.
inline constexpr std::array<std::string_view, 49> kWords = {"--help",
                                                            "-h",
                                                            "--version",
                                                            "--headless",
                                                            "--port",
                                                            "--on-state",
                                                            "--reply-port",
                                                            "--expiry",
                                                            "--bind",
                                                            "--bogus",
                                                            "-",
                                                            "--",
                                                            "",
                                                            "0",
                                                            "1",
                                                            "-0",
                                                            "+0",
                                                            "+5",
                                                            "-5",
                                                            "8000",
                                                            "8100",
                                                            "65535",
                                                            "65536",
                                                            "007",
                                                            "86400",
                                                            "86401",
                                                            "99999999999999999999",
                                                            " 5",
                                                            "5 ",
                                                            "0x10",
                                                            "10.9.0.1",
                                                            "10.9.-0.1",
                                                            "+10.9.0.1",
                                                            "255.255.255.255",
                                                            "256.0.0.1",
                                                            "1.2.3",
                                                            "1.2.3.4.",
                                                            "001.02.3.004",
                                                            "1..2.3",
                                                            "true",
                                                            "--on-state-timeout",
                                                            "-style",
                                                            "-style=Fusion",
                                                            "-platform",
                                                            "-reverse",
                                                            "-display",
                                                            "--key-file",
                                                            "--accept-unsigned",
                                                            "--send-unsigned"};
// Bytes that raw words are made of: digits, signs, points and a few others.
inline constexpr std::string_view kWordBytes = "0123456789-+. x\t";

// Words a fuzz input lays down: a table word, or a short raw word of kWordBytes. `store` keeps
// the raw words alive; the views point into it.
inline std::vector<std::string_view> TakeWords(FuzzInput& input, std::vector<std::string>& store,
                                               std::size_t maxWords) {
    const std::size_t count = input.Below(static_cast<std::uint32_t>(maxWords + 1));
    store.clear();
    store.reserve(count);
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < count && !input.Empty(); ++i) {
        const std::uint8_t choice = input.Byte();
        if (choice < 0xC0) {
            words.push_back(kWords[choice % kWords.size()]);
            continue;
        }
        std::string& raw = store.emplace_back();
        const std::size_t length = input.Below(20);
        for (std::size_t j = 0; j < length; ++j) raw += kWordBytes[input.Below(kWordBytes.size())];
        words.push_back(raw);
    }
    return words;
}

}  // namespace fuzz
