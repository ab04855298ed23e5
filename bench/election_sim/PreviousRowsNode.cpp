/*
 * Runs one node's election as a Slave, Candidate and Master state machine driven by two timers.
 * The election tick measures silence and the candidate's wait, while the receive poll reads
 * datagrams and answers each one on the spot. Both paths act on the same state and tick counters,
 * so a message handled in a poll decides what the next tick does. Datagrams go out through the
 * transport, and state names and event lines go to the view. Opening the transport is a separate
 * step from starting the timers.
 */
#include "bench/election_sim/PreviousRowsNode.h"

#include <string>
#include <utility>

#include "election/node/ElectionNode.h"
#include "election/node/EventLines.h"
#include "election/node/NodeIdentity.h"

namespace sim {

using election::ElectionMessageType;
using election::NodeState;

PreviousRowsNode::PreviousRowsNode(std::unique_ptr<election::ElectionChannel> transport, election::ElectionView& view)
    : transport_(std::move(transport)), view_(view) {}

// As ElectionNode: the channel reports its own failures, and the node runs either way.
void PreviousRowsNode::OpenTransport() {
    static_cast<void>(transport_->OpenSender());
    static_cast<void>(transport_->OpenReceiver());
}

// Sends nothing itself: the first datagram can only come from a timer callback.
void PreviousRowsNode::Start() {
    view_.ShowState(election::StateName(state_));
    view_.StartTimer(election::kElectionTimerId, election::kElectionPeriodMs);
    view_.StartTimer(election::kReceiveTimerId, election::kReceivePeriodMs);
    view_.AddEventLine(election::kInitialisedLine);
}

void PreviousRowsNode::OnTimer(int timerId) {
    if (timerId == election::kElectionTimerId) {
        OnElectionTick();
    } else if (timerId == election::kReceiveTimerId) {
        OnReceivePoll();
    }
}

void PreviousRowsNode::OnElectionTick() {
    tickCount_ = (tickCount_ + 1) % election::kTickCountRange;
    switch (state_) {
        case NodeState::Slave: {
            std::int32_t now = tickCount_;
            // Undoes one wrap of the counter. With a range of R, a last heartbeat at R - 2 and a
            // tick of 1, now becomes R + 1 and the silence is 3 ticks. This needs a timeout
            // shorter than the range.
            if (now < lastHeartbeatTick_) now += election::kTickCountRange;
            if (now - lastHeartbeatTick_ >= election::kHeartbeatTimeoutTicks) StandAsCandidate();
            break;
        }
        case NodeState::Candidate:
            ++candidateTickCount_;
            // The count starts at 0 on standing, so the node becomes Master on tick number
            // kCandidateWaitTicks after that. It sends its heartbeat on the same tick rather than
            // one period later.
            if (candidateTickCount_ >= election::kCandidateWaitTicks) {
                ChangeState(NodeState::Master);
                transport_->SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
            }
            break;
        case NodeState::Master: transport_->SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage); break;
    }
}

// Every waiting datagram up to the limit, each answered as it is read.
void PreviousRowsNode::OnReceivePoll() {
    constexpr int kReadsPerPoll = 32;
    for (int read = 0; read < kReadsPerPoll; ++read) {
        const election::ReceiveResult result = transport_->ReceiveOne();
        if (!result.datagramRead) return;
        // A datagram without a usable message is skipped but still uses up one of the 32 reads;
        // only an empty read ends the poll early.
        if (!result.message) continue;
        if (result.message->type == ElectionMessageType::MasterHeartbeatMessage) {
            OnHeartbeat(result.message->sender);
        } else {
            OnElectionTrigger(result.message->sender);
        }
    }
}

// A Slave or Candidate accepts a heartbeat from any sender; only a Master compares weights, and
// one that outweighs the sender stays Master without replying. Each step down to Slave also
// restarts the silence count, since an old lastHeartbeatTick_ could make the node stand again on
// the next tick.
void PreviousRowsNode::OnHeartbeat(const shell::Ipv4Address& sender) {
    switch (state_) {
        case NodeState::Slave:
            view_.AddEventLine(election::kSlaveHeardHeartbeatLine);
            lastHeartbeatTick_ = tickCount_;
            break;
        case NodeState::Candidate:
            view_.AddEventLine(election::kCandidateHeardHeartbeatLine);
            ChangeState(NodeState::Slave);
            lastHeartbeatTick_ = tickCount_;
            break;
        case NodeState::Master:
            view_.AddEventLine(election::kMasterHeardHeartbeatLine);
            if (!OutweighsSender(sender)) {
                ChangeState(NodeState::Slave);
                lastHeartbeatTick_ = tickCount_;
            }
            break;
    }
}

void PreviousRowsNode::OnElectionTrigger(const shell::Ipv4Address& sender) {
    switch (state_) {
        case NodeState::Slave:
            view_.AddEventLine(election::kSlaveHeardTriggerLine);
            // A trigger from a sender this node does not outweigh counts like a heartbeat and
            // postpones its own candidacy. A lighter sender's trigger leaves the silence running.
            if (!OutweighsSender(sender)) lastHeartbeatTick_ = tickCount_;
            break;
        case NodeState::Candidate:
            view_.AddEventLine(election::kCandidateHeardTriggerLine);
            if (OutweighsSender(sender)) {
                // The reply makes a lighter Candidate step down. candidateTickCount_ is left
                // alone, so answering does not delay becoming Master.
                transport_->SendElectionMessage(ElectionMessageType::ElectionTriggerMessage);
                view_.AddEventLine(election::kLocalWonLine);
            } else {
                ChangeState(NodeState::Slave);
                lastHeartbeatTick_ = tickCount_;
            }
            break;
        case NodeState::Master:
            view_.AddEventLine(election::kMasterHeardTriggerLine);
            // Weight is not checked here: even a heavier Candidate becomes a Slave on hearing this
            // heartbeat, so a sitting Master keeps its place.
            transport_->SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
            break;
    }
}

void PreviousRowsNode::ChangeState(NodeState newState) {
    // Read before state_ is overwritten, or the line would show the new name twice.
    const std::string_view oldName = election::StateName(state_);
    state_ = newState;
    std::string line(election::kStateChangePrefix);
    line.append(oldName).append(election::kStateChangeArrow).append(election::StateName(state_));
    view_.AddEventLine(line);
    view_.ShowState(election::StateName(state_));
}

void PreviousRowsNode::StandAsCandidate() {
    ChangeState(NodeState::Candidate);
    // An earlier candidacy may have left the count at its limit, which would end this one on the
    // next tick.
    candidateTickCount_ = 0;
    transport_->SendElectionMessage(ElectionMessageType::ElectionTriggerMessage);
}

bool PreviousRowsNode::OutweighsSender(const shell::Ipv4Address& sender) const {
    return election::Outweighs(transport_->OwnAddress(), sender);
}

}  // namespace sim
