#pragma once
// What the node needs of its transport. ElectionTransport is the real one on UDP sockets; tests
// put a scripted one in its place.

#include <optional>

#include "election/ElectionMessage.h"
#include "shell/net/Ipv4.h"

namespace election {

// What one read of the receiving endpoint gave. `datagramRead` is false when nothing waits (or
// the read failed), so the caller stops reading for now; a datagram that yields no message (the
// own, an empty, short or long one, an unknown type) is read without a message.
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
    // Reads at most one datagram; lines for what it took are already added.
    virtual ReceiveResult ReceiveOne() = 0;
    virtual void Close() = 0;
    // The node's identity; all zero until the receiver has looked it up.
    virtual shell::Ipv4Address OwnAddress() const = 0;
};

}  // namespace election
