#pragma once
// The node's two UDP endpoints: a blocking sender that broadcasts, and a non-blocking receiver on
// the election port, emptied into the node's own bounded queue whenever it is readable and at
// every receive poll. Opening the receiver looks up the own address, which is the node's
// identity. The socket's receive buffer is left at the system's default.
//
// Without a key the sender is never bound and only four-byte datagrams are messages. With one
// (KeyedElectionWire), the sender is bound to the own address once it is known, so that the
// address and port every seal covers are the ones the peers see; each message goes out sealed
// (and then plain when the policy also sends unsigned), every received datagram is opened
// before the node may see it, challenges, proofs and hellos go to the source's election port, and
// refusals are reported through the view.

#include <cstdint>
#include <memory>

#include "election/node/ElectionChannel.h"
#include "election/node/ElectionEnvironment.h"
#include "election/node/ElectionView.h"
#include "election/node/FailureReportGate.h"
#include "election/node/KeyedElectionWire.h"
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
    std::uint64_t RefusedCount() const override { return wire_ ? wire_->Refusals().Total() : 0; }

    bool IsSenderOpen() const { return sender_.IsOpen(); }
    bool IsReceiverOpen() const { return receiver_.IsOpen(); }
    // What TakeWaiting does with each datagram it reads: tests and the fuzz harness hand
    // datagrams in here to drive the node without the kernel's queue.
    void Deliver(const QueuedDatagram& datagram) { static_cast<void>(queue_.Push(datagram)); }
    std::size_t QueuedCount() const { return queue_.Size(); }
    // The keyed side; nullptr without a key.
    const KeyedElectionWire* Wire() const { return wire_.get(); }

private:
    bool Keyed() const { return wire_ != nullptr && environment_.key->Keyed(); }
    int SendBytes(std::span<const std::uint8_t> bytes, const shell::Ipv4Endpoint& to);
    bool BindKeyedSender();
    ReceiveResult ReceiveKeyed(const QueuedDatagram& datagram);
    std::int64_t NowMs() const;
    void CloseBoth();

    shell::Socket sender_;
    shell::Socket receiver_;
    ElectionEnvironment environment_;
    shell::Ipv4Address ownAddress_{};
    ElectionView& view_;
    FailureReportGate failureReports_;
    ReceiveQueue queue_;
    std::unique_ptr<KeyedElectionWire> wire_;
};

}  // namespace election
