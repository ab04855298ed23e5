#pragma once
// A running daemon's reread of its key file (SIGHUP, "systemctl reload"): the new keys replace
// the old ones in the KeyPolicy that the program's logic reads, in place, so the election's state,
// the games and the stand-in's table stay as they are. A file that is refused now leaves the old
// keys in use; the line says why. The rollout switches stay as the command line gave them. The
// logic must look keys up in the ring each time it needs one, never keep a Key of it.

#include <string>

#include "shell/auth/KeyPolicy.h"

namespace shell::auth {

class KeyReload {
public:
    // `keyFile` is where the keys came from at start; empty when the program started without one.
    KeyReload(KeyPolicy& policy, std::string keyFile) : policy_(policy), keyFile_(std::move(keyFile)) {}

    struct Outcome {
        bool reread = false;  // false: the old keys (or none) stay
        std::string line;     // one line for the program's output (reread) or error stream
    };
    // "Key file /etc/k reread: key 81d0 signs, 3f2a accepted";
    // "Key file /etc/k not reread, key 3f2a still signs: mode 0644 lets group or others ...";
    // "No key file to reread: started without --key-file".
    Outcome Reread();

private:
    KeyPolicy& policy_;
    std::string keyFile_;
};

// "key 81d0 signs, 3f2a accepted", "key 3f2a signs", "no key".
std::string KeysText(const KeyRing& ring);

}  // namespace shell::auth
