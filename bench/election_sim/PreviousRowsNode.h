#pragma once
// The election node as it was before a poll answered at most once: kept only so the simulator
// can compare the two transition tables on the same seeds and run groups that mix them. A
// Candidate answers every lower trigger it reads with a trigger and "Local won" at once, and a
// Master every trigger with a heartbeat, so k nodes that stand within one poll send about k^2/2
// answers. Everything else is the shipped node's, with the same constants and lines: a poll reads
// up to 32 datagrams, a Slave stands only at its own timeout, and a higher trigger restarts it.

#include <cstdint>
#include <memory>

#include "election/node/ElectionChannel.h"
#include "election/node/ElectionView.h"
#include "election/node/NodeState.h"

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
