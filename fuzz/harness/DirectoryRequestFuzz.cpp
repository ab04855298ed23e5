// The Directory Service's request parser on arbitrary datagrams: it never reads past the
// datagram, and whatever it accepts is well formed.

#include "fuzz/harness/FuzzInput.h"
#include "game/protocol/DirectoryDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const game::DirectoryRequest request = game::ParseDirectoryRequest(std::span(data, size));
    switch (request.kind) {
        case game::RequestKind::Register:
            FUZZ_CHECK(!request.name.empty() && request.port != 0);
            FUZZ_CHECK(request.name.size() < game::kDirectoryDatagramSize);
            break;
        case game::RequestKind::Resolve:
            FUZZ_CHECK(!request.name.empty() && request.name.size() < game::kDirectoryDatagramSize);
            break;
        case game::RequestKind::Invalid: FUZZ_CHECK(!request.whyInvalid.empty()); break;
    }
    return 0;
}
