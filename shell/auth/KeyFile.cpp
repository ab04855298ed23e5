/*
 * Loads a key file into a KeyRing, or gives the one cause for refusing it. LoadKeyFile checks the
 * opened file's type, mode and size, reads it into secure memory and passes that text to
 * ParseKeyFile, which goes line by line and stops at the first fault. A refusal carries an empty
 * ring, so keys read before the fault are not handed out. FormatKeyLine goes the other way, from a
 * key to the line that ParseKeyFile accepts.
 */
#include "shell/auth/KeyFile.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "shell/auth/Sodium.h"
#include "shell/net/FileDescriptor.h"

namespace shell::auth {

namespace {

constexpr std::size_t kKeyHexDigits = 2 * kKeyBytes;
constexpr mode_t kGroupOtherAccess = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// A carriage return counts as blank, so lines ending in CR LF parse like the others.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line's words, at most four (a fourth means the line has too many).
struct Words {
    std::array<std::string_view, 4> word{};
    std::size_t count = 0;
};

// The words are views into the line, so splitting makes no further copy of the key's digits.
Words SplitWords(std::string_view line) {
    Words words;
    std::size_t i = 0;
    // Stopping at four is enough: "key a b c d" counts 4, which already fails the caller's test
    // for 3.
    while (i < line.size() && words.count < words.word.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        words.word[words.count++] = line.substr(start, i - start);
    }
    return words;
}

bool IsLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string LineCause(std::size_t number, std::string_view what) {
    return "line " + std::to_string(number) + ": " + std::string(what);
}

std::string ModeText(mode_t mode) {
    std::array<char, 8> text{};
    // The mask drops the file type bits, so a regular file of mode 0640 prints as 0640.
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

// The file's bytes in secure memory, wiped when released.
class SecureText {
public:
    // The allocation may be refused, so Data() has to be tested for null before use.
    explicit SecureText(std::size_t capacity)
        : bytes_(static_cast<char*>(sodium_malloc(capacity))), capacity_(capacity) {}
    // A copy would free the same memory twice.
    SecureText(const SecureText&) = delete;
    SecureText& operator=(const SecureText&) = delete;
    ~SecureText() {
        if (bytes_ != nullptr) sodium_free(bytes_);
    }

    char* Data() { return bytes_; }
    std::size_t Capacity() const { return capacity_; }

private:
    char* bytes_;
    std::size_t capacity_;
};

}  // namespace

KeyFileResult ParseKeyFile(std::string_view text) {
    KeyFileResult result;
    std::size_t number = 0;
    std::size_t keys = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        // Without a newline `end` is npos and substr takes the rest, so a last line that lacks one
        // is still parsed.
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        if (line.find('\0') != std::string_view::npos) return {KeyRing{}, LineCause(number, "holds a NUL byte")};
        const Words words = SplitWords(line);
        // The count is tested first because front() on an empty view is undefined.
        if (words.count == 0 || words.word[0].front() == '#') continue;
        if (words.count != 3 || words.word[0] != kKeyLineWord) {
            return {KeyRing{}, LineCause(number, "is not \"key ID HEX\"")};
        }
        const std::optional<KeyId> id = ParseKeyId(words.word[1]);
        if (!id) return {KeyRing{}, LineCause(number, "the key id is not 4 lowercase hexadecimal digits")};
        const std::string_view hex = words.word[2];
        if (hex.size() != kKeyHexDigits || !IsLowerHex(hex)) {
            return {KeyRing{}, LineCause(number, "the key is not 64 lowercase hexadecimal digits")};
        }
        // Counted across the whole file, so a third well-formed key line is refused before it is
        // decoded.
        if (++keys > kMaxKeys) return {KeyRing{}, "more than two keys"};

        std::array<std::uint8_t, kKeyBytes> bytes{};
        std::size_t decoded = 0;
        // The checks above leave exactly 64 hexadecimal digits, which decode to the 32 bytes of
        // the array.
        sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &decoded, nullptr);
        std::optional<Key> key = Key::FromBytes(bytes);
        // Wiped before the result is looked at, so no return below leaves the key on the stack.
        sodium_memzero(bytes.data(), bytes.size());
        if (!key) return {KeyRing{}, "no secure memory for the key"};
        // The id is recomputed from the key, so a mistyped digit in the id is caught, and one in
        // the key nearly always.
        if (key->Id() != *id) {
            return {KeyRing{}, LineCause(number, "the key id " + FormatKeyId(*id) + " does not match its key")};
        }
        if (!result.ring.Add(std::move(*key))) return {KeyRing{}, LineCause(number, "the same key twice")};
    }
    if (result.ring.Empty()) return {KeyRing{}, "no key"};
    return result;
}

std::string KeyFileModeCause(mode_t mode) {
    // 0640 leaves 0040 under the mask and is refused; 0600 leaves nothing. Execute bits are not
    // looked at.
    if ((mode & kGroupOtherAccess) == 0) return {};
    return "mode " + ModeText(mode) + " lets group or others read or write it (chmod 600)";
}

KeyFileResult LoadKeyFile(const std::string& path) {
    if (!StartSodium()) return {KeyRing{}, "the cryptographic library cannot start"};
    // Non-blocking, so that a FIFO named as the key file is refused rather than waited on.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsOpen()) return {KeyRing{}, std::string("cannot read it: ") + std::strerror(errno)};
    struct stat status {};
    // Asked of the open descriptor rather than the path, so the checks and the reading concern the
    // same file even if the path is replaced meanwhile.
    if (::fstat(file.Get(), &status) != 0) return {KeyRing{}, std::string("cannot read it: ") + std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) return {KeyRing{}, "not a regular file"};
    if (std::string cause = KeyFileModeCause(status.st_mode); !cause.empty()) return {KeyRing{}, cause};
    if (static_cast<std::uint64_t>(status.st_size) > kMaxKeyFileBytes) {
        return {KeyRing{}, "longer than " + std::to_string(kMaxKeyFileBytes) + " bytes: not a key file"};
    }

    // The one extra byte shows a file that grew after its size was checked: reading 4097 bytes
    // means it is too long.
    SecureText text(kMaxKeyFileBytes + 1);
    if (text.Data() == nullptr) return {KeyRing{}, "no secure memory for the key"};
    std::size_t size = 0;
    // A read may return fewer bytes than asked, so it repeats until the end of the file or a full
    // buffer.
    while (size < text.Capacity()) {
        const ssize_t got = ::read(file.Get(), text.Data() + size, text.Capacity() - size);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return {KeyRing{}, std::string("cannot read it: ") + std::strerror(errno)};
        }
        size += static_cast<std::size_t>(got);
    }
    if (size > kMaxKeyFileBytes) {
        return {KeyRing{}, "longer than " + std::to_string(kMaxKeyFileBytes) + " bytes: not a key file"};
    }
    // Key::FromBytes copies each key, so the result does not depend on this text, which is freed
    // on return.
    return ParseKeyFile(std::string_view(text.Data(), size));
}

std::string KeyFileRefusalLine(std::string_view path, std::string_view cause) {
    std::string line(path);
    line += ": ";
    line += cause;
    return line;
}

std::string FormatKeyLine(const Key& key) {
    const auto bytes = key.Bytes();
    // 64 digits and the terminating zero that sodium_bin2hex writes.
    std::array<char, 2 * kKeyBytes + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    std::string line = std::string(kKeyLineWord) + ' ' + FormatKeyId(key.Id()) + ' ' + hex.data() + '\n';
    sodium_memzero(hex.data(), hex.size());
    // The returned string still holds the key in hexadecimal; wiping it is left to the caller.
    return line;
}

}  // namespace shell::auth
