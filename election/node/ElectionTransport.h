#pragma once
// The node's two UDP endpoints: a blocking sender that broadcasts and is never bound, and a
// non-blocking receiver on the election port, emptied into the node's own bounded queue whenever
// it is readable and at every receive poll. Opening the receiver looks up the own address, which
// is the node's identity. The socket's receive buffer is left at the system's default.

#include "election/node/ElectionChannel.h"
#include "election/node/ElectionEnvironment.h"
#include "election/node/ElectionView.h"
#include "election/node/FailureReportGate.h"
#include "election/node/ReceiveQueue.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace election {

class ElectionTransport final : public ElectionChannel {
public:
    ElectionTransport(ElectionEnvironment environment, ElectionView& view);

    [[nodiscard]] bool OpenSender() override;
    [[nodiscard]] bool OpenReceiver() override;
    void SendElectionMessage(ElectionMessageType type) override;
    void TakeWaiting() override;
    ReceiveResult ReceiveOne() override;
    std::uint32_t TakeDroppedCount() override { return queue_.TakeDropped(); }
    int ReceiveDescriptor() const override { return receiver_.IsOpen() ? receiver_.NativeHandle() : -1; }
    void Close() override;
    shell::Ipv4Address OwnAddress() const override { return ownAddress_; }

    bool IsSenderOpen() const { return sender_.IsOpen(); }
    bool IsReceiverOpen() const { return receiver_.IsOpen(); }
    // What TakeWaiting does with each datagram it reads: tests and the fuzz harness hand
    // datagrams in here to drive the node without the kernel's queue.
    void Deliver(const QueuedDatagram& datagram) { static_cast<void>(queue_.Push(datagram)); }
    std::size_t QueuedCount() const { return queue_.Size(); }

private:
    void CloseBoth();

    shell::Socket sender_;
    shell::Socket receiver_;
    ElectionEnvironment environment_;
    shell::Ipv4Address ownAddress_{};
    ElectionView& view_;
    FailureReportGate failureReports_;
    ReceiveQueue queue_;
};

}  // namespace election
