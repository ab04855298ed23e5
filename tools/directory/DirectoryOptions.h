#pragma once
// The stand-in's command line: where it receives, where it answers and how long an entry lives.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/protocol/DirectoryDatagram.h"
#include "shell/auth/KeyPolicy.h"
#include "shell/cli/KeyOptions.h"
#include "shell/net/Ipv4.h"

namespace directory {

// The name the stand-in calls itself in its usage, version and messages, however it was started.
inline constexpr std::string_view kProgramName = "directory-service";
inline constexpr int kDefaultExpirySeconds = 30;
inline constexpr int kMaxExpirySeconds = 86400;

struct DirectoryOptions {
    shell::Ipv4Address bind = shell::kAnyAddress;
    std::uint16_t port = game::kDirectoryServicePort;  // 0: the system picks one (tests)
    std::uint16_t replyPort = game::kClientDirectoryPort;
    int expirySeconds = kDefaultExpirySeconds;
    // The shared key and its rollout switches; nullptr: the unkeyed wire. Owned by main().
    const shell::auth::KeyPolicy* key = nullptr;
};

struct ParsedOptions {
    enum class Kind { Run, Help, Version, Error } kind = Kind::Run;
    DirectoryOptions options;
    shell::KeyChoice key;  // Run only: --key-file and the rollout switches, loaded by main()
    std::string error;     // Error only
};

ParsedOptions ParseOptions(std::span<const std::string_view> arguments);

// The --help text, for the program `program` (kProgramName).
std::string UsageText(std::string_view program = kProgramName);

}  // namespace directory
