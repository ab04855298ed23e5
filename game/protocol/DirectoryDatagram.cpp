/*
 * Builds and reads the small datagrams by which a game server makes its address known and a client
 * finds it. The builders start from a zeroed array and append text through PutText, which shares a
 * running offset between calls and cuts what does not fit. The readers take raw bytes from the
 * network, check sizes before they touch content and report a bad datagram through the result's
 * kind instead of throwing.
 */
#include "game/protocol/DirectoryDatagram.h"

#include <algorithm>
#include <cstring>

#include "shell/net/LittleEndian.h"

namespace game {
namespace {

// Writes the pieces one after another from offset 0; whatever does not fit is cut, so the last
// byte of the datagram always stays zero.
void PutText(DirectoryDatagram& datagram, std::size_t& offset, std::string_view text) {
    // The inner min keeps the unsigned subtraction from wrapping. With offset 9, after
    // "REGISTER:", the room is 49 - 9 = 40; at offset 49 it is 0 and further pieces add nothing.
    const std::size_t room = kDirectoryDatagramSize - 1 - std::min(offset, kDirectoryDatagramSize - 1);
    const std::size_t length = std::min(room, text.size());
    std::memcpy(datagram.data() + offset, text.data(), length);
    // Advances by what was copied, not by the text's size, so the offset never passes 49.
    offset += length;
}

// The empty check is needed because all_of is true for an empty range. Letting only digits through
// also matters for std::stoul, which would skip leading spaces, accept a sign and throw on other
// text.
bool IsAllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The kind is left at its default, which is already Invalid.
DirectoryRequest Invalid(std::string why) {
    DirectoryRequest request;
    request.whyInvalid = std::move(why);
    return request;
}

}  // namespace

// A name of up to 34 bytes leaves room for the colon and any port: 9 + 34 + 1 + 5 = 49.
// "GameServer" with port 8000 takes 24 bytes.
DirectoryDatagram BuildRegisterDatagram(std::string_view serviceName, std::uint16_t port) {
    DirectoryDatagram datagram{};
    std::size_t offset = 0;
    PutText(datagram, offset, kRegisterPrefix);
    PutText(datagram, offset, serviceName);
    PutText(datagram, offset, ":");
    PutText(datagram, offset, std::to_string(port));
    return datagram;
}

DirectoryDatagram BuildResolveDatagram(std::string_view serviceName) {
    DirectoryDatagram datagram{};
    std::size_t offset = 0;
    PutText(datagram, offset, kResolvePrefix);
    PutText(datagram, offset, serviceName);
    return datagram;
}

ResolveReply BuildResolveReply(const shell::Ipv4Address& address, std::uint32_t port) {
    ResolveReply reply{};
    std::copy(address.bytes.begin(), address.bytes.end(), reply.begin());
    // Port 8000 is 0x1F40 and goes out as 40 1F 00 00, the reverse of the network order used for
    // the address.
    shell::PutLittleEndian32(std::span(reply).subspan<4, 4>(), port);
    return reply;
}

ReplyReading ReadResolveReply(std::span<const std::uint8_t> bytes, long datagramSize) {
    ReplyReading reading;
    // Leaves with the default kind, AskAgain. The full size has to be judged here, since `bytes`
    // alone cannot show that a datagram was longer than 8.
    if (datagramSize <= 0 || datagramSize > static_cast<long>(kResolveReplySize)) return reading;
    reading.kind = ReplyKind::Ignore;
    // The second test guards the reads below: the reported size may be 8 while fewer bytes were
    // handed in.
    if (datagramSize < static_cast<long>(kResolveReplySize) || bytes.size() < kResolveReplySize) return reading;
    std::copy(bytes.begin(), bytes.begin() + 4, reading.address.bytes.begin());
    reading.port = shell::GetLittleEndian32(bytes.subspan(4).first<4>());
    if (reading.port != 0) reading.kind = ReplyKind::Answer;
    return reading;
}

DirectoryRequest ParseDirectoryRequest(std::span<const std::uint8_t> datagram) {
    const auto* chars = reinterpret_cast<const char*>(datagram.data());
    // A longer datagram is read only up to byte 50, and whatever follows the first NUL is ignored.
    const std::size_t limit = std::min(datagram.size(), kDirectoryDatagramSize);
    const auto* nul = std::find(chars, chars + limit, '\0');
    if (nul == chars + limit) return Invalid("no NUL within the first 50 bytes");
    const std::string_view text(chars, static_cast<std::size_t>(nul - chars));

    if (text.starts_with(kResolvePrefix)) {
        DirectoryRequest request;
        request.name = std::string(text.substr(kResolvePrefix.size()));
        if (request.name.empty()) return Invalid("empty service name");
        request.kind = RequestKind::Resolve;
        return request;
    }
    if (text.starts_with(kRegisterPrefix)) {
        const std::string_view rest = text.substr(kRegisterPrefix.size());
        // Searching from the end lets a name contain colons: "REGISTER:a:b:8000" gives the name
        // "a:b" and port 8000.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return Invalid("REGISTER without ':' before the port");
        const std::string_view name = rest.substr(0, colon);
        const std::string_view digits = rest.substr(colon + 1);
        if (name.empty()) return Invalid("empty service name");
        // The limit of five digits keeps std::stoul from overflowing. Leading zeros count towards
        // it: "00080" is port 80, "000080" is refused.
        if (!IsAllDigits(digits) || digits.size() > 5) return Invalid("bad port");
        const unsigned long port = std::stoul(std::string(digits));
        // Five digits still reach 99999, so the range is checked before the value is narrowed to
        // 16 bits.
        if (port == 0 || port > 65535) return Invalid("port out of range");
        DirectoryRequest request;
        request.kind = RequestKind::Register;
        request.name = std::string(name);
        request.port = static_cast<std::uint16_t>(port);
        return request;
    }
    return Invalid("unknown prefix");
}

}  // namespace game
