// The Directory Service's request parser, on arbitrary datagrams and on the datagrams the
// programs build.
// Oracle: any datagram is read within its bounds; a REGISTER or RESOLVE built from a name and
// port that fit reads back as that same name and port (a round trip), port 0 refused.

#include <string>
#include <string_view>

#include "fuzz/harness/FuzzInput.h"
#include "game/protocol/DirectoryDatagram.h"

namespace {

constexpr std::size_t kDatagramSize = 50;

// A name fits when it is not empty, holds no NUL and leaves room for its prefix, the port and the NUL.
bool Fits(std::string_view prefix, std::string_view name, std::string_view suffix) {
    return !name.empty() && name.find('\0') == std::string_view::npos &&
           prefix.size() + name.size() + suffix.size() < kDatagramSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const game::DirectoryRequest request = game::ParseDirectoryRequest(std::span(data, size));
    switch (request.kind) {
        case game::RequestKind::Register:
            FUZZ_CHECK(!request.name.empty() && request.port != 0);
            FUZZ_CHECK(request.name.size() < kDatagramSize);
            break;
        case game::RequestKind::Resolve:
            FUZZ_CHECK(!request.name.empty() && request.name.size() < kDatagramSize);
            break;
        case game::RequestKind::Invalid: FUZZ_CHECK(!request.whyInvalid.empty()); break;
    }

    // The same input as a name and a port, built into both requests and read back.
    FuzzInput input(data, size);
    const std::uint8_t low = input.Byte();
    const std::uint8_t high = input.Byte();
    const auto port = static_cast<std::uint16_t>(low | (high << 8));
    const auto bytes = input.Take(kDatagramSize);
    const std::string name(bytes.begin(), bytes.end());
    const std::string portText = ":" + std::to_string(port);

    const game::DirectoryRequest registered = game::ParseDirectoryRequest(game::BuildRegisterDatagram(name, port));
    if (Fits("REGISTER:", name, portText)) {
        // Port 0 announces nothing: the request is refused whatever the name.
        FUZZ_CHECK(registered.kind == (port == 0 ? game::RequestKind::Invalid : game::RequestKind::Register));
        if (port != 0) FUZZ_CHECK(registered.name == name && registered.port == port);
    }
    const game::DirectoryRequest resolve = game::ParseDirectoryRequest(game::BuildResolveDatagram(name));
    if (Fits("RESOLVE:", name, "")) {
        FUZZ_CHECK(resolve.kind == game::RequestKind::Resolve && resolve.name == name);
    }
    return 0;
}
