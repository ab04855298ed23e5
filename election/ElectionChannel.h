#pragma once
// What the node needs of its transport. ElectionTransport is the real one on UDP sockets; tests
// put a scripted one in its place.

#include <optional>

#include "election/ElectionMessage.h"
#include "shell/Ipv4.h"

namespace election {

class ElectionChannel {
public:
    virtual ~ElectionChannel() = default;
    virtual bool OpenSender() = 0;
    virtual bool OpenReceiver() = 0;
    // Sends one message and adds its "... sent" line, whether or not the send succeeded.
    virtual void SendElectionMessage(ElectionMessageType type) = 0;
    // At most one received message from another node; lines for what it took are already added.
    virtual std::optional<ReceivedElectionMessage> ReceiveOne() = 0;
    virtual void Close() = 0;
    // The node's identity; all zero until the receiver has looked it up.
    virtual shell::Ipv4Address OwnAddress() const = 0;
};

}  // namespace election
