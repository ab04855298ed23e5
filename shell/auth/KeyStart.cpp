/*
 * Settles which key file a program uses, loads it and turns the result into a policy or an exit
 * status. StartProgramKey reads the command line's choice and passes it with the user's path to
 * StartKey, which picks one path and loads it. A path named on the command line goes before the
 * user's own, and no path at all leaves the default, unkeyed policy.
 */
#include "shell/auth/KeyStart.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "shell/auth/KeyFile.h"

namespace shell::auth {

std::string UserKeyFilePath(const char* xdgConfigHome, const char* home) {
    // The XDG rule: a relative XDG_CONFIG_HOME is ignored.
    std::string folder;
    // An empty XDG_CONFIG_HOME fails the test on its first character, just as a relative one does,
    // and HOME is tried next: "/home/a" gives "/home/a/.config/lan-noughts-crosses/key".
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        folder = xdgConfigHome;
    } else if (home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        return {};
    }
    return folder + "/" + std::string(kUserKeyFolder) + "/" + std::string(kUserKeyName);
}

std::string UserKeyFilePath() { return UserKeyFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

KeyStartResult StartKey(const KeyChoice& choice, const std::string& userKeyFile) {
    KeyStartResult result;
    std::string path;
    if (choice.keyFile) {
        path = *choice.keyFile;
    } else if (!userKeyFile.empty()) {
        // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
        // present and goes on to the load.
        struct stat status {};
        // Only a file that is not there at all means "no key"; any other trouble is the file's.
        if (::lstat(userKeyFile.c_str(), &status) == 0 || errno != ENOENT) path = userKeyFile;
    }
    if (path.empty()) {
        if (choice.acceptUnsigned || choice.sendUnsigned) {
            result.failure = KeyStartResult::Failure::Usage;
            // With both switches given, the message names only the accepting one.
            result.error = std::string(choice.acceptUnsigned ? kAcceptUnsignedOption : kSendUnsignedOption) +
                           " needs " + std::string(kKeyFileOption);
        }
        return result;
    }
    KeyFileResult loaded = LoadKeyFile(path);
    if (!loaded.Ok()) {
        result.failure = KeyStartResult::Failure::KeyFile;
        result.error = KeyFileRefusalLine(path, loaded.error);
        return result;
    }
    result.policy.ring = std::move(loaded.ring);
    result.policy.acceptUnsigned = choice.acceptUnsigned;
    result.policy.sendUnsigned = choice.sendUnsigned;
    result.keyFile = path;
    return result;
}

std::optional<int> StartProgramKey(const CommandLineSyntax& syntax, const ParsedCommandLine& parsed, bool takesUserKey,
                                   KeyPolicy& policy, std::ostream& err, std::string* keyFile) {
    KeyStartResult started = StartKey(ReadKeyChoice(parsed), takesUserKey ? UserKeyFilePath() : std::string());
    switch (started.failure) {
        case KeyStartResult::Failure::Usage:
            err << syntax.program << ": " << started.error << "\n" << UsageText(syntax);
            return kExitUsage;
        case KeyStartResult::Failure::KeyFile:
            err << syntax.program << ": " << started.error << "\n";
            return kExitFailure;
        case KeyStartResult::Failure::None: break;
    }
    // The caller's policy and keyFile are written only here, after both failures have returned, so
    // a refused start leaves them as they were.
    policy = std::move(started.policy);
    if (keyFile != nullptr) *keyFile = std::move(started.keyFile);
    return std::nullopt;
}

}  // namespace shell::auth
