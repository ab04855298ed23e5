#pragma once
// What the key command does to a key file. A new file is made with O_EXCL and mode 0600 (the
// caller sets umask 077 first), so an existing file is never overwritten; an edit reads the
// file as a program would (refusing it for the same causes), writes the new text to a fresh file
// of mode 0600 beside it, gives it the old file's owner and group when it may, and renames it
// over the old one, so a program that rereads it sees the old keys or the new ones, never half.
// Comments are not kept by an edit. No key is ever printed: the results carry identifiers only.

#include <string>

#include "shell/auth/Key.h"

namespace shell::auth {

struct KeyFileEdit {
    std::string error;  // the cause, without the file's name; empty when done
    KeyId id = 0;       // the key made (New, Add)

    bool Ok() const { return error.empty(); }
};

// A new file holding one new key.
[[nodiscard]] KeyFileEdit NewKeyFile(const std::string& path);
// A second new key after the one there: the start of a rotation (the old key still signs).
[[nodiscard]] KeyFileEdit AddKey(const std::string& path);
// Removes the key `id`; the last key cannot be dropped.
[[nodiscard]] KeyFileEdit DropKey(const std::string& path, KeyId id);
// Makes the key `id` the first, the one that signs.
[[nodiscard]] KeyFileEdit PromoteKey(const std::string& path, KeyId id);

}  // namespace shell::auth
