#pragma once
// What the node needs of its transport. ElectionTransport is the real one on UDP sockets; tests
// put a scripted one in its place.

#include <cstdint>
#include <optional>

#include "election/node/ElectionMessage.h"
#include "shell/net/Ipv4.h"

namespace election {

// What one read of the node's receive queue gave. `datagramRead` is false when nothing waits, so
// the caller stops reading for now; a datagram that yields no message (the own, an empty, short
// or long one, an unknown type) is read without a message.
struct ReceiveResult {
    bool datagramRead = false;
    std::optional<ReceivedElectionMessage> message;

    friend bool operator==(const ReceiveResult&, const ReceiveResult&) = default;
};

class ElectionChannel {
public:
    virtual ~ElectionChannel() = default;
    [[nodiscard]] virtual bool OpenSender() = 0;
    [[nodiscard]] virtual bool OpenReceiver() = 0;
    // Sends one message and adds its "... sent" line, whether or not the send succeeded.
    virtual void SendElectionMessage(ElectionMessageType type) = 0;
    // Moves every datagram waiting on the receiving endpoint into the node's own queue, oldest
    // first; what finds the queue full is dropped and counted. Adds no line and changes no state,
    // so it may run whenever the endpoint is readable.
    virtual void TakeWaiting() = 0;
    // Takes the oldest datagram of the node's queue; lines for what it took are already added.
    virtual ReceiveResult ReceiveOne() = 0;
    // How many datagrams found the node's queue full since the last call.
    virtual std::uint32_t TakeDroppedCount() = 0;
    // The receiving endpoint's descriptor, for a readiness watch; -1 while it is closed.
    virtual int ReceiveDescriptor() const = 0;
    virtual void Close() = 0;
    // The node's identity; all zero until the receiver has looked it up.
    virtual shell::Ipv4Address OwnAddress() const = 0;
    // How many datagrams the shared key refused; always 0 without a key.
    virtual std::uint64_t RefusedCount() const { return 0; }
};

}  // namespace election
