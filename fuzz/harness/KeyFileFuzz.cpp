// The key file's reader (ParseKeyFile) on texts the input lays down line by line: right key
// lines, lines whose id belongs to another key, uppercase or short or long keys, extra words,
// comments, blank lines, tabs and carriage returns, NUL bytes and raw bytes of the characters a
// key line is made of.
// Oracle: the harness's own reading of the format: split at newlines, words split at spaces,
// tabs and carriage returns; a line that is blank or starts with '#' is skipped; any other must
// be "key ID HEX" with ID four and HEX sixty-four lowercase hexadecimal digits and ID the first
// two bytes of BLAKE2b-256("nnc key id" || key); one or two keys, not the same twice. The file is
// taken exactly when the reading says so, with the same keys in the same order, and refused with
// the same cause.

#include <sodium.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness/FuzzInput.h"
#include "shell/auth/KeyFile.h"

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
// The characters of a key line, and a NUL among them.
constexpr char kRawCharacters[] = "key 0123456789abcdefABCDEF#\t\r \0x";
constexpr std::string_view kRawBytes(kRawCharacters, sizeof kRawCharacters - 1);

std::string Hex(const std::array<std::uint8_t, 32>& bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0xF];
    }
    return text;
}

std::array<std::uint8_t, 32> KeyOf(std::uint8_t seed) {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed * 29 + i * 7);
    return bytes;
}

std::uint16_t ModelId(const std::array<std::uint8_t, 32>& key) {
    constexpr std::string_view kLabel = "nnc key id";
    std::string message(kLabel);
    message.append(reinterpret_cast<const char*>(key.data()), key.size());
    std::array<std::uint8_t, 32> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    return static_cast<std::uint16_t>((hash[0] << 8) | hash[1]);
}

std::string IdText(std::uint16_t id) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

bool LowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (kHexDigits.find(c) == std::string_view::npos) return false;
    }
    return true;
}

struct ModelResult {
    std::string error;
    std::vector<std::uint16_t> ids;
};

ModelResult ModelParse(std::string_view text) {
    ModelResult result;
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const auto refuse = [](std::string error) { return ModelResult{std::move(error), {}}; };
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string prefix = "line " + std::to_string(n + 1) + ": ";
        const std::string_view line = lines[n];
        if (line.find('\0') != std::string_view::npos) return refuse(prefix + "holds a NUL byte");
        std::vector<std::string_view> words;
        std::size_t i = 0;
        while (i < line.size()) {
            if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
                ++i;
                continue;
            }
            const std::size_t from = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            words.push_back(line.substr(from, i - from));
        }
        if (words.empty() || words[0][0] == '#') continue;
        if (words.size() != 3 || words[0] != "key") return refuse(prefix + "is not \"key ID HEX\"");
        if (!LowerHex(words[1], 4)) return refuse(prefix + "the key id is not 4 lowercase hexadecimal digits");
        if (!LowerHex(words[2], 64)) return refuse(prefix + "the key is not 64 lowercase hexadecimal digits");
        if (result.ids.size() == 2) return refuse("more than two keys");
        std::array<std::uint8_t, 32> key{};
        for (std::size_t b = 0; b < key.size(); ++b) {
            key[b] =
                static_cast<std::uint8_t>(kHexDigits.find(words[2][2 * b]) * 16 + kHexDigits.find(words[2][2 * b + 1]));
        }
        const std::uint16_t id = ModelId(key);
        if (IdText(id) != words[1]) {
            return refuse(prefix + "the key id " + std::string(words[1]) + " does not match its key");
        }
        for (std::uint16_t held : result.ids) {
            if (held == id) return refuse(prefix + "the same key twice");
        }
        result.ids.push_back(id);
    }
    if (result.ids.empty()) return refuse("no key");
    return result;
}

std::string Gap(FuzzInput& input) {
    constexpr std::array<std::string_view, 4> kGaps{" ", "\t", "  ", " \t "};
    return std::string(kGaps[input.Below(kGaps.size())]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (sodium_init() < 0) return 0;
    FuzzInput input(data, size);
    std::string text;
    const std::size_t lines = input.Below(6);
    for (std::size_t n = 0; n < lines && !input.Empty(); ++n) {
        const std::uint8_t seed = static_cast<std::uint8_t>(input.Below(3));
        const std::array<std::uint8_t, 32> key = KeyOf(seed);
        const std::string hex = Hex(key);
        const std::string id = IdText(ModelId(key));
        switch (input.Below(9)) {
            case 0:
            case 1: text += Gap(input) + "key" + Gap(input) + id + Gap(input) + hex; break;
            case 2: text += "key " + IdText(ModelId(KeyOf(static_cast<std::uint8_t>(seed + 1)))) + " " + hex; break;
            case 3: text += "# lan-noughts-crosses key file"; break;
            case 4: text += Gap(input); break;
            case 5: {
                std::string upper = hex;
                upper[input.Below(64)] = 'F';
                text += "key " + id + " " + upper;
                break;
            }
            case 6: text += "key " + id + " " + hex.substr(0, input.Below(70)); break;
            case 7: text += "key " + id + " " + hex + Gap(input) + "extra"; break;
            case 8: {
                const std::size_t length = input.Below(24);
                for (std::size_t i = 0; i < length; ++i) text += kRawBytes[input.Below(kRawBytes.size())];
                break;
            }
        }
        const std::uint8_t end = input.Byte();
        if (end % 5 == 1) text += '\r';
        if (n + 1 < lines || end % 3 != 0) text += '\n';
    }
    const shell::auth::KeyFileResult parsed = shell::auth::ParseKeyFile(text);
    const ModelResult expected = ModelParse(text);
    FUZZ_CHECK(parsed.error == expected.error);
    FUZZ_CHECK(parsed.ring.Size() == expected.ids.size());
    for (std::size_t i = 0; i < expected.ids.size(); ++i) FUZZ_CHECK(parsed.ring.At(i)->Id() == expected.ids[i]);
    return 0;
}
