#pragma once
// The key a program starts with, from its command line (--key-file FILE and the two rollout
// switches) and, for a window program, the user's own key file when no --key-file is given:
// $XDG_CONFIG_HOME/lan-noughts-crosses/key, or ~/.config/lan-noughts-crosses/key. A key file that
// is named or exists and is refused stops the program with one line "PROGRAM: FILE: cause" and
// status 1: never a silent fall-back to the unkeyed wire. A rollout switch without a key is a
// wrong command line.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "shell/auth/KeyPolicy.h"
#include "shell/cli/CommandLine.h"
#include "shell/cli/KeyOptions.h"

namespace shell::auth {

inline constexpr std::string_view kUserKeyFolder = "lan-noughts-crosses";
inline constexpr std::string_view kUserKeyName = "key";

struct KeyStartResult {
    enum class Failure { None, Usage, KeyFile } failure = Failure::None;
    std::string error;  // Usage: what is wrong; KeyFile: "FILE: cause"
    KeyPolicy policy;
    std::string keyFile;  // the file the keys came from; empty without a key
};

// The user's key file from the environment's two values (either may be null); empty when
// neither gives an absolute folder.
std::string UserKeyFilePath(const char* xdgConfigHome, const char* home);
// The same from this process's environment.
std::string UserKeyFilePath();

// `userKeyFile` empty: the program takes no user key (the daemons and the stand-in).
[[nodiscard]] KeyStartResult StartKey(const KeyChoice& choice, const std::string& userKeyFile);

// For the programs built on CommandLineSyntax: loads into `policy` (and the file's path into
// `keyFile`, when given, for a reread); the exit status after the usage error (2) or the key
// file's line (1) on `err`, or nothing to go on.
[[nodiscard]] std::optional<int> StartProgramKey(const CommandLineSyntax& syntax, const ParsedCommandLine& parsed,
                                                 bool takesUserKey, KeyPolicy& policy, std::ostream& err,
                                                 std::string* keyFile = nullptr);

}  // namespace shell::auth
