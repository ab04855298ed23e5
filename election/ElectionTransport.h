#pragma once
// The node's two UDP endpoints: a blocking sender that broadcasts and is never bound, and a
// non-blocking receiver on the election port that the node polls. Opening the receiver looks up
// the own address, which is the node's identity.

#include "election/ElectionChannel.h"
#include "election/ElectionEnvironment.h"
#include "election/ElectionView.h"
#include "election/FailureReportGate.h"
#include "shell/net/Ipv4.h"
#include "shell/net/Socket.h"

namespace election {

class ElectionTransport final : public ElectionChannel {
public:
    ElectionTransport(ElectionEnvironment environment, ElectionView& view);

    [[nodiscard]] bool OpenSender() override;
    [[nodiscard]] bool OpenReceiver() override;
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
    ElectionEnvironment environment_;
    shell::Ipv4Address ownAddress_{};
    ElectionView& view_;
    FailureReportGate failureReports_;
};

}  // namespace election
