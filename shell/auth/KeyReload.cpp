/*
 * Turns another load of the key file into a swapped ring and a one-line report. The swap comes
 * only after a successful load, so a refusal leaves the ring in use untouched.
 */
#include "shell/auth/KeyReload.h"

#include <utility>

#include "shell/auth/KeyFile.h"
#include "shell/cli/KeyOptions.h"

namespace shell::auth {

std::string KeysText(const KeyRing& ring) {
    if (ring.Empty()) return "no key";
    std::string text = "key " + FormatKeyId(ring.Signer()->Id()) + " signs";
    for (std::size_t i = 1; i < ring.Size(); ++i) text += ", " + FormatKeyId(ring.At(i)->Id()) + " accepted";
    return text;
}

KeyReload::Outcome KeyReload::Reread() {
    if (keyFile_.empty()) return {false, "No key file to reread: started without " + std::string(kKeyFileOption)};
    KeyFileResult loaded = LoadKeyFile(keyFile_);
    if (!loaded.Ok()) {
        std::string still = KeysText(policy_.ring);
        // Position 4 lies past "key ", so the space found follows the signer's id: "key 3f2a
        // signs" becomes "key 3f2a still signs". "no key" has no space from there and stays as it
        // is.
        if (const std::size_t afterId = still.find(' ', 4); afterId != std::string::npos)
            still.insert(afterId, " still");
        return {false, "Key file " + keyFile_ + " not reread, " + still + ": " + loaded.error};
    }
    policy_.ring = std::move(loaded.ring);
    return {true, "Key file " + keyFile_ + " reread: " + KeysText(policy_.ring)};
}

}  // namespace shell::auth
