#pragma once
// The key file: text, one or two "key ID HEX" lines (ID four lowercase hexadecimal digits that
// must match the key, HEX its 64), '#' comments and blank lines. The first key signs.
//
//     # lan-noughts-crosses key file
//     key 3f2a 9c41...
//
// A file that cannot be read, is not a regular file, can be read or written by group or others,
// or holds no key, more than two, a line of another form or an identifier that does not match
// its key is refused with one cause; the program names the file and the cause and stops.

#include <sys/types.h>
#include <string>
#include <string_view>

#include "shell/auth/KeyRing.h"

namespace shell::auth {

inline constexpr std::string_view kKeyFileHeader = "# lan-noughts-crosses key file";
inline constexpr std::string_view kKeyLineWord = "key";
// A key file is a few lines; a longer one is not a key file.
inline constexpr std::size_t kMaxKeyFileBytes = 4096;

struct KeyFileResult {
    KeyRing ring;
    std::string error;  // why the file was refused, without the file's name; empty when loaded

    bool Ok() const { return error.empty(); }
};

// The text of a key file (already read).
[[nodiscard]] KeyFileResult ParseKeyFile(std::string_view text);
// The cause for a file's mode, or empty when only its owner may read or write it.
std::string KeyFileModeCause(mode_t mode);
// Reads and checks the file at `path`: mode, regular file, size and text.
[[nodiscard]] KeyFileResult LoadKeyFile(const std::string& path);
// "PATH: cause", the one line a program writes before it stops.
std::string KeyFileRefusalLine(std::string_view path, std::string_view cause);

// One "key ID HEX" line with its newline, for the key command.
std::string FormatKeyLine(const Key& key);

}  // namespace shell::auth
