#pragma once
// One member of the election group (a Bully variant). Every node starts as Slave; after three
// election ticks without a heartbeat it stands as Candidate; a Candidate not outweighed for three
// ticks becomes Master and sends a heartbeat every tick. A Master answers triggers with heartbeats
// and steps down only for a heartbeat from a node that outweighs it. A node stands only at its own
// heartbeat timeout: a lower node's trigger does not make a Slave stand, and a campaigning higher
// node counts as alive, so triggers never cascade up the group and lower triggers cannot hold
// the highest Candidate off. The window moves datagrams off the socket into the node's own queue
// as they arrive (OnReceiverReadable); a receive poll handles every datagram in that queue in
// arrival order but answers at most once, at its end: one trigger or heartbeat tells every lower
// node at once what one per datagram would, so a group that starts together does not answer
// itself into a storm. The node owns no timer and never waits: its window runs the two timers
// and calls OnTimer.

#include <cstdint>
#include <memory>
#include <optional>

#include "election/node/ElectionChannel.h"
#include "election/node/ElectionView.h"
#include "election/node/NodeState.h"

namespace election {

inline constexpr int kElectionTimerId = 1;
inline constexpr int kElectionPeriodMs = 5000;
inline constexpr int kReceiveTimerId = 2;
inline constexpr int kReceivePeriodMs = 100;
inline constexpr std::int32_t kTickCountRange = 1000;
inline constexpr std::int32_t kHeartbeatTimeoutTicks = 3;
inline constexpr std::int32_t kCandidateWaitTicks = 3;

class ElectionNode {
public:
    ElectionNode(std::unique_ptr<ElectionChannel> transport, ElectionView& view);

    // Sets up the endpoints: sender first, then receiver (which finds the own address).
    void OpenTransport();
    void CloseTransport();

    // Once the window's controls exist: shows the state, starts both timers, adds the first line.
    void Start();
    void OnTimer(int timerId);
    void OnElectionTick();
    void OnReceivePoll();
    // The receiving endpoint is readable: its datagrams move into the node's queue, and nothing
    // else happens until the next receive poll.
    void OnReceiverReadable() { transport_->TakeWaiting(); }
    // What the window watches for readiness; -1 while the receiver is closed.
    int ReceiveDescriptor() const { return transport_->ReceiveDescriptor(); }
    // Each handles one message as a receive poll that read only it would, its answer included.
    void OnHeartbeat(const shell::Ipv4Address& sender);
    void OnElectionTrigger(const shell::Ipv4Address& sender);
    void ChangeState(NodeState newState);

    NodeState State() const { return state_; }
    std::int32_t TickCount() const { return tickCount_; }
    std::int32_t LastHeartbeatTick() const { return lastHeartbeatTick_; }
    std::int32_t CandidateTickCount() const { return candidateTickCount_; }
    // The sender of the last heartbeat this node heard as Slave (or that made it one), while it
    // stays Slave; nothing in the other states and before the first heartbeat.
    std::optional<shell::Ipv4Address> HeardMaster() const {
        return state_ == NodeState::Slave ? heardMaster_ : std::nullopt;
    }

    // How many datagrams the shared key refused so far.
    std::uint64_t RefusedCount() const { return transport_->RefusedCount(); }

    // Test seam: puts the node into a given position without going through the ticks.
    void SetCounters(NodeState state, std::int32_t tickCount, std::int32_t lastHeartbeatTick,
                     std::int32_t candidateTickCount);

private:
    // What one poll owes its senders, sent once when the poll ends.
    struct PollAnswers {
        bool lowerTriggerAsCandidate = false;
        bool triggerAsMaster = false;
    };

    void HandleHeartbeat(const shell::Ipv4Address& sender);
    void HandleTrigger(const shell::Ipv4Address& sender, PollAnswers& answers);
    void SendAnswers(const PollAnswers& answers);
    bool OutweighsSender(const shell::Ipv4Address& sender) const;
    void StandAsCandidate();

    NodeState state_ = NodeState::Slave;
    std::int32_t tickCount_ = 0;
    std::int32_t lastHeartbeatTick_ = 0;
    std::int32_t candidateTickCount_ = 0;
    std::optional<shell::Ipv4Address> heardMaster_;
    std::unique_ptr<ElectionChannel> transport_;
    ElectionView& view_;
};

}  // namespace election
