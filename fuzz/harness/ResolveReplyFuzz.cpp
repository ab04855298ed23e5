// The client's reading of what arrives on its Directory Service port: only an 8-byte datagram
// with a non-zero port is an answer.

#include "fuzz/harness/FuzzInput.h"
#include "game/protocol/DirectoryDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The first byte chooses the datagram's claimed full size, so truncation is exercised too.
    const long claimed = static_cast<long>(input.Byte()) - 8;
    const std::span<const std::uint8_t> bytes = input.Take(game::kResolveReplySize);
    const game::ReplyReading reading = game::ReadResolveReply(bytes, claimed);
    if (reading.kind == game::ReplyKind::Answer) {
        FUZZ_CHECK(claimed == 8 && bytes.size() == 8 && reading.port != 0);
    }
    if (claimed <= 0 || claimed > 8) FUZZ_CHECK(reading.kind == game::ReplyKind::AskAgain);
    return 0;
}
