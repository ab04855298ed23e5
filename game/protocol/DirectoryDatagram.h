#pragma once
// The datagrams between the game programs and the Directory Service (UDP port 8008):
//   REGISTER  50 bytes: "REGISTER:" name ":" port-in-decimal, NUL, zero bytes up to 50
//   RESOLVE   50 bytes: "RESOLVE:" name, zero bytes up to 50
//   reply      8 bytes: IPv4 address in network order, TCP port as uint32 little-endian
//                       (port 0: the name is not known)

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/net/Ipv4.h"

namespace game {

inline constexpr std::size_t kDirectoryDatagramSize = 50;
inline constexpr std::size_t kResolveReplySize = 8;
inline constexpr std::uint16_t kDirectoryServicePort = 8008;
inline constexpr std::uint16_t kClientDirectoryPort = 8002;
inline constexpr std::uint16_t kDefaultGamePort = 8000;
inline constexpr std::string_view kGameServiceName = "GameServer";
inline constexpr std::string_view kRegisterPrefix = "REGISTER:";
inline constexpr std::string_view kResolvePrefix = "RESOLVE:";

using DirectoryDatagram = std::array<std::uint8_t, kDirectoryDatagramSize>;
using ResolveReply = std::array<std::uint8_t, kResolveReplySize>;

DirectoryDatagram BuildRegisterDatagram(std::string_view serviceName, std::uint16_t port);
DirectoryDatagram BuildResolveDatagram(std::string_view serviceName);
ResolveReply BuildResolveReply(const shell::Ipv4Address& address, std::uint32_t port);

// What a client makes of a datagram that arrived on its port 8002.
enum class ReplyKind {
    AskAgain,  // empty or longer than 8 bytes: send the resolve datagram again
    Ignore,    // 1 to 7 bytes, or 8 bytes with port 0
    Answer,    // 8 bytes with a non-zero port
};

struct ReplyReading {
    ReplyKind kind = ReplyKind::AskAgain;
    shell::Ipv4Address address;
    std::uint32_t port = 0;  // as received; the client keeps its low 16 bits
};

// `datagramSize` is the datagram's full size; `bytes` holds at most its first 8 bytes.
[[nodiscard]] ReplyReading ReadResolveReply(std::span<const std::uint8_t> bytes, long datagramSize);

// A request as the Directory Service reads it.
enum class RequestKind { Register, Resolve, Invalid };

struct DirectoryRequest {
    RequestKind kind = RequestKind::Invalid;
    std::string name;
    std::uint16_t port = 0;  // Register only
    std::string whyInvalid;  // Invalid only: a short reason for the log
};

[[nodiscard]] DirectoryRequest ParseDirectoryRequest(std::span<const std::uint8_t> datagram);

}  // namespace game
