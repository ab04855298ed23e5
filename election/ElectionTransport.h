#pragma once
// The node's two UDP endpoints: a blocking sender that broadcasts and is never bound, and a
// non-blocking receiver on the election port that the node polls.

#include <functional>
#include <optional>

#include "election/ElectionChannel.h"
#include "election/ElectionView.h"
#include "election/FailureReportGate.h"
#include "shell/Ipv4.h"
#include "shell/Socket.h"

namespace election {

struct ElectionTransportConfig {
    shell::Ipv4Endpoint destination{shell::kLimitedBroadcast, kElectionPort};
    // Linux delivers broadcasts only to sockets bound to the wildcard address, so the receiver
    // binds 0.0.0.0 and the own address serves only as identity. No address reuse: a second node
    // on the same host must fail to bind.
    shell::Ipv4Endpoint receiveBind{shell::kAnyAddress, kElectionPort};
    // Finds the own address; on failure it has already reported and requested the cancel.
    std::function<std::optional<shell::Ipv4Address>()> findOwnAddress;
};

class ElectionTransport final : public ElectionChannel {
public:
    ElectionTransport(ElectionTransportConfig config, ElectionView& view);

    bool OpenSender() override;
    bool OpenReceiver() override;
    void SendElectionMessage(ElectionMessageType type) override;
    ReceiveResult ReceiveOne() override;
    void Close() override;
    shell::Ipv4Address OwnAddress() const override { return ownAddress_; }

    bool IsSenderOpen() const { return sender_.IsOpen(); }
    bool IsReceiverOpen() const { return receiver_.IsOpen(); }

private:
    void CloseBoth();

    shell::Socket sender_;
    shell::Socket receiver_;
    ElectionTransportConfig config_;
    shell::Ipv4Address ownAddress_{};
    ElectionView& view_;
    FailureReportGate failureReports_;
};

}  // namespace election
