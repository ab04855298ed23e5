// The client's reading of what arrives on its Directory Service port, and the stand-in's writing
// of an answer.
// Oracle: the reading by size and port alone (empty or over 8 bytes: ask again; short or port 0:
// ignore; else an answer); an answer built from an address and port reads back as both.

#include "fuzz/harness/FuzzInput.h"
#include "game/protocol/DirectoryDatagram.h"

namespace {

constexpr long kReplySize = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The first byte chooses the datagram's claimed full size, so truncation is exercised too.
    const long claimed = static_cast<long>(input.Byte()) - 8;
    const std::span<const std::uint8_t> bytes = input.Take(kReplySize);
    const game::ReplyReading reading = game::ReadResolveReply(bytes, claimed);
    std::uint32_t port = 0;
    for (std::size_t i = 4; i < bytes.size(); ++i) port |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i - 4));
    if (claimed <= 0 || claimed > kReplySize) {
        FUZZ_CHECK(reading.kind == game::ReplyKind::AskAgain);
    } else if (claimed < kReplySize || bytes.size() < static_cast<std::size_t>(kReplySize) || port == 0) {
        FUZZ_CHECK(reading.kind == game::ReplyKind::Ignore);
    } else {
        FUZZ_CHECK(reading.kind == game::ReplyKind::Answer && reading.port == port);
        for (std::size_t i = 0; i < 4; ++i) FUZZ_CHECK(reading.address.bytes[i] == bytes[i]);
    }

    // An answer as the stand-in writes it, read back.
    // A braced list is read left to right.
    const shell::Ipv4Address address{{input.Byte(), input.Byte(), input.Byte(), input.Byte()}};
    std::uint32_t answerPort = 0;
    for (int i = 0; i < 4; ++i) answerPort |= static_cast<std::uint32_t>(input.Byte()) << (8 * i);
    const game::ResolveReply reply = game::BuildResolveReply(address, answerPort);
    const game::ReplyReading back = game::ReadResolveReply(reply, kReplySize);
    FUZZ_CHECK(back.kind == (answerPort == 0 ? game::ReplyKind::Ignore : game::ReplyKind::Answer));
    if (answerPort != 0) FUZZ_CHECK(back.address == address && back.port == answerPort);
    return 0;
}
