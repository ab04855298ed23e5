#pragma once
// The shared key's options, which every program that speaks a datagram takes in every mode:
// --key-file FILE, and the two rollout switches, which need a key.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "shell/cli/CommandLine.h"

namespace shell {

inline constexpr std::string_view kKeyFileOption = "--key-file";
inline constexpr std::string_view kAcceptUnsignedOption = "--accept-unsigned";
inline constexpr std::string_view kSendUnsignedOption = "--send-unsigned";

inline constexpr std::array<CommonOption, 3> kKeyOptions{{
    {kKeyFileOption, "FILE", "the shared key file (man lan-noughts-crosses-key): keyed datagrams only"},
    {kAcceptUnsignedOption, "", "with a key, also take unkeyed datagrams and connections (rollout)"},
    {kSendUnsignedOption, "", "with a key, also send each datagram unkeyed, beside the keyed one (rollout)"},
}};

// Whether `name` is one of kKeyOptions.
inline bool FindKeyOption(std::string_view name) {
    for (const CommonOption& option : kKeyOptions) {
        if (option.name == name) return true;
    }
    return false;
}

// What the command line says about the key.
struct KeyChoice {
    std::optional<std::string> keyFile;
    bool acceptUnsigned = false;
    bool sendUnsigned = false;
};

inline KeyChoice ReadKeyChoice(const ParsedCommandLine& parsed) {
    KeyChoice choice;
    if (const std::optional<std::string_view> file = parsed.Value(kKeyFileOption)) choice.keyFile = std::string(*file);
    choice.acceptUnsigned = parsed.Has(kAcceptUnsignedOption);
    choice.sendUnsigned = parsed.Has(kSendUnsignedOption);
    return choice;
}

}  // namespace shell
