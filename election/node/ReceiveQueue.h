#pragma once
// The node's own queue of received datagrams, between its socket and its receive poll. The
// kernel holds only about 255 small datagrams per socket with the default receive buffer, and a
// group that starts together sends more than that within one poll; so the node takes datagrams
// off its socket as they arrive and keeps them here, in arrival order, until the next poll. The
// queue is bounded: a datagram that finds it full is dropped and counted, and the next poll says
// how many were.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "election/node/ElectionMessage.h"
#include "shell/auth/SealedDatagram.h"
#include "shell/net/Ipv4.h"

namespace election {

inline constexpr std::size_t kReceiveQueueCapacity = 4096;

// The bytes kept of a datagram after its first four: room for the longest sealed one.
inline constexpr std::size_t kQueuedTailBytes = shell::auth::kMaxSealedBytes - kElectionMessageSize;

// One datagram as it came off the socket: its first four bytes, its whole size (which may be
// more than four) and its source address; with a key also the bytes after the first four, as
// far as kQueuedTailBytes, and the source port, which the seal covers.
struct QueuedDatagram {
    std::array<std::uint8_t, kElectionMessageSize> bytes{};
    std::int32_t size = 0;
    shell::Ipv4Address source{};
    std::array<std::uint8_t, kQueuedTailBytes> tail{};
    std::uint16_t sourcePort = 0;
};

class ReceiveQueue {
public:
    // False when the queue is full: the datagram is dropped and counted.
    bool Push(const QueuedDatagram& datagram);
    // The oldest datagram, or nothing when the queue is empty.
    std::optional<QueuedDatagram> Pop();
    std::size_t Size() const { return size_; }
    // Empties the queue and forgets the drops: a closed endpoint hands out nothing more.
    void Clear();
    // Datagrams dropped since the last call.
    std::uint32_t TakeDropped();

private:
    std::array<QueuedDatagram, kReceiveQueueCapacity> slots_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    std::uint32_t dropped_ = 0;
};

}  // namespace election
