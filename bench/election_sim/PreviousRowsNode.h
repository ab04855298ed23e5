#pragma once
// The election node as it was before a Slave stopped standing on lower triggers: kept only so
// the simulator can compare the two transition tables and run groups that mix them. A Slave
// that hears a lower node's trigger stands at once ("Local won"); a Slave that hears a higher
// one does not restart its timeout; a Candidate that hears a lower one answers and restarts its
// three-tick wait; and each receive poll reads one datagram. Everything else is the shipped
// node's, with the same constants and lines.

#include <cstdint>
#include <memory>

#include "election/ElectionChannel.h"
#include "election/ElectionView.h"
#include "election/NodeState.h"

namespace sim {

class PreviousRowsNode {
public:
    PreviousRowsNode(std::unique_ptr<election::ElectionChannel> transport, election::ElectionView& view);

    void OpenTransport();
    void Start();
    void OnTimer(int timerId);

private:
    void OnElectionTick();
    void OnReceivePoll();
    void OnHeartbeat(const shell::Ipv4Address& sender);
    void OnElectionTrigger(const shell::Ipv4Address& sender);
    void ChangeState(election::NodeState newState);
    void StandAsCandidate();
    bool OutweighsSender(const shell::Ipv4Address& sender) const;

    election::NodeState state_ = election::NodeState::Slave;
    std::int32_t tickCount_ = 0;
    std::int32_t lastHeartbeatTick_ = 0;
    std::int32_t candidateTickCount_ = 0;
    std::unique_ptr<election::ElectionChannel> transport_;
    election::ElectionView& view_;
};

}  // namespace sim
