/*
 * Creates and edits key files, reporting a cause or the identifier concerned. NewKeyFile writes
 * straight to a path that must not exist yet. AddKey, DropKey and PromoteKey share one course:
 * load the file, check the request against its ring, list the keys in their new order and pass the
 * list to Replace. That order matters, since the first key is the one that signs. Until the rename
 * in Replace succeeds, the file at the path is left as it was.
 */
#include "shell/auth/KeyFileWriter.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "shell/auth/KeyFile.h"
#include "shell/auth/KeyRing.h"
#include "shell/net/FileDescriptor.h"

namespace shell::auth {

namespace {

constexpr mode_t kKeyFileMode = 0600;

// Reads errno, so it has to be called right after the call that failed.
std::string SystemCause(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// The file's text for `keys` in order; wiped by the caller.
std::string KeyFileText(const std::vector<const Key*>& keys) {
    std::string text(kKeyFileHeader);
    text += '\n';
    for (const Key* key : keys) {
        std::string line = FormatKeyLine(*key);
        text += line;
        // Each line holds a key in hexadecimal, so it is wiped once it has been added to the text.
        sodium_memzero(line.data(), line.size());
    }
    return text;
}

void Wipe(std::string& text) { sodium_memzero(text.data(), text.size()); }

// Writes all of `text` and flushes it to the disk; the cause of a failure, else empty.
std::string WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t done = ::write(fd, text.data() + written, text.size() - written);
        if (done < 0) {
            if (errno == EINTR) continue;
            return SystemCause("cannot write it");
        }
        // A write may take only part of the text; the next pass goes on from the first byte not
        // yet written.
        written += static_cast<std::size_t>(done);
    }
    // Flushed before Replace renames the file, so that after a crash the path does not lead to
    // text that never reached the disk.
    if (::fsync(fd) != 0) return SystemCause("cannot write it");
    return {};
}

// Replaces the file at `path` by one holding `keys`, as the header describes.
std::string Replace(const std::string& path, const std::vector<const Key*>& keys) {
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0) return SystemCause("cannot read it");
    // Being in the same directory keeps both names on one file system, which rename needs to swap
    // them in a single step. mkostemp overwrites the X's in place, so this string then holds the
    // real name.
    std::string temporary = path + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.IsOpen()) return SystemCause("cannot make a new file beside it");
    std::string text = KeyFileText(keys);
    std::string cause = WriteAll(file.Get(), text);
    // Wiped before `cause` is looked at, so a failed write leaves no key text here either.
    Wipe(text);
    // mkstemp makes mode 0600 already; the owner is kept for a daemon that reads the file as
    // its own user (root may give it, anyone else keeps their own).
    if (cause.empty() && ::fchmod(file.Get(), kKeyFileMode) != 0) cause = SystemCause("cannot set its mode");
    // Each step from here to the rename runs only while `cause` is empty, so the first failure is
    // the one reported and a file with the wrong owner is not moved into place.
    if (cause.empty() && ::geteuid() == 0 && ::fchown(file.Get(), old.st_uid, old.st_gid) != 0) {
        cause = SystemCause("cannot give it the old file's owner");
    }
    file.Close();
    if (cause.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) cause = SystemCause("cannot replace it");
    // After a failure only the temporary file is removed; the old file has not been touched.
    if (!cause.empty()) ::unlink(temporary.c_str());
    return cause;
}

// The pointers borrow from the ring, which must outlive the list; the callers keep `loaded` until
// they return.
std::vector<const Key*> KeysOf(const KeyRing& ring) {
    std::vector<const Key*> keys;
    for (std::size_t i = 0; i < ring.Size(); ++i) keys.push_back(ring.At(i));
    return keys;
}

}  // namespace

KeyFileEdit NewKeyFile(const std::string& path) {
    std::optional<Key> key = Key::Generate();
    if (!key) return {"no secure memory for the key", 0};
    // O_EXCL makes the test for an existing file and the creation one step, so two runs at once
    // cannot both make it.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kKeyFileMode));
    if (!file.IsOpen()) {
        if (errno == EEXIST) return {"already exists (a new key file is never written over one)", 0};
        return {SystemCause("cannot make it"), 0};
    }
    std::string text = KeyFileText({&*key});
    std::string cause = WriteAll(file.Get(), text);
    Wipe(text);
    file.Close();
    // Removing the unfinished file lets a later call use the same path instead of meeting EEXIST.
    if (!cause.empty()) {
        ::unlink(path.c_str());
        return {cause, 0};
    }
    return {"", key->Id()};
}

KeyFileEdit AddKey(const std::string& path) {
    const KeyFileResult loaded = LoadKeyFile(path);
    if (!loaded.Ok()) return {loaded.error, 0};
    if (loaded.ring.Size() == kMaxKeys) return {"holds two keys already (drop one first)", 0};
    std::optional<Key> key = Key::Generate();
    if (!key) return {"no secure memory for the key", 0};
    std::vector<const Key*> keys = KeysOf(loaded.ring);
    // The new key goes last, so the key that signs stays the same until PromoteKey is called.
    keys.push_back(&*key);
    if (std::string cause = Replace(path, keys); !cause.empty()) return {cause, 0};
    return {"", key->Id()};
}

KeyFileEdit DropKey(const std::string& path, KeyId id) {
    const KeyFileResult loaded = LoadKeyFile(path);
    if (!loaded.Ok()) return {loaded.error, 0};
    if (loaded.ring.Find(id) == nullptr) return {"holds no key " + FormatKeyId(id), 0};
    // Without this the rewritten file would hold no key, and ParseKeyFile would refuse it.
    if (loaded.ring.Size() == 1) return {"key " + FormatKeyId(id) + " is its only key", 0};
    std::vector<const Key*> keys;
    for (const Key* key : KeysOf(loaded.ring)) {
        if (key->Id() != id) keys.push_back(key);
    }
    if (std::string cause = Replace(path, keys); !cause.empty()) return {cause, 0};
    return {"", id};
}

KeyFileEdit PromoteKey(const std::string& path, KeyId id) {
    const KeyFileResult loaded = LoadKeyFile(path);
    if (!loaded.Ok()) return {loaded.error, 0};
    const Key* promoted = loaded.ring.Find(id);
    if (promoted == nullptr) return {"holds no key " + FormatKeyId(id), 0};
    // From keys A and B, promoting B writes B, A. Promoting A writes the same order again and
    // still succeeds.
    std::vector<const Key*> keys{promoted};
    for (const Key* key : KeysOf(loaded.ring)) {
        if (key->Id() != id) keys.push_back(key);
    }
    if (std::string cause = Replace(path, keys); !cause.empty()) return {cause, 0};
    return {"", id};
}

}  // namespace shell::auth
