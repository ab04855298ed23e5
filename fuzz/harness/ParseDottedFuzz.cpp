// ParseDotted, the tools' reading of a dotted address, and FormatDotted, the programs' writing of one.
// Oracle: OptionModel.h's own reading (four strict decimals of 1 to 3 digits, 0 to 255); what is
// read is written back as the same numbers, and every address written reads back as itself.

#include <string>
#include <string_view>

#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/OptionModel.h"
#include "shell/net/Ipv4.h"

namespace {

// The canonical text of the model's bytes: what FormatDotted must write for them.
std::string Canonical(const std::array<std::uint8_t, 4>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) text += (i > 0 ? "." : "") + std::to_string(bytes[i]);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // Four bytes as an address: written, then read back.
    shell::Ipv4Address address;
    for (std::uint8_t& byte : address.bytes) byte = input.Byte();
    const std::string written = shell::FormatDotted(address);
    FUZZ_CHECK(written == Canonical(address.bytes));
    FUZZ_CHECK(shell::ParseDotted(written) == address);

    // The rest as text, mostly of the bytes addresses are made of.
    std::string text;
    while (!input.Empty()) {
        const std::uint8_t byte = input.Byte();
        text += byte < 0xE0 ? "0123456789...-+ "[byte % 16] : static_cast<char>(input.Byte());
    }
    const std::optional<shell::Ipv4Address> parsed = shell::ParseDotted(text);
    const std::optional<std::array<std::uint8_t, 4>> expected = fuzz::ModelDotted(text);
    FUZZ_CHECK(parsed.has_value() == expected.has_value());
    if (parsed) {
        FUZZ_CHECK(parsed->bytes == *expected);
        FUZZ_CHECK(shell::FormatDotted(*parsed) == Canonical(*expected));
    }
    return 0;
}
