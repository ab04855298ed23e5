#include "election/node/ElectionNode.h"

#include <string>
#include <utility>

#include "election/node/EventLines.h"
#include "election/node/NodeIdentity.h"
#include "election/node/ReceiveQueue.h"

namespace election {

ElectionNode::ElectionNode(std::unique_ptr<ElectionChannel> transport, ElectionView& view)
    : transport_(std::move(transport)), view_(view) {}

// Neither failure stops the node, and neither is the node's to report: without a sender every
// send reports "Failed to send", without a receiver the node hears nothing, and the transport
// itself reports a failed bind or lookup. So the receiver is opened whatever the sender did, and
// the window opens and the node runs either way.
void ElectionNode::OpenTransport() {
    static_cast<void>(transport_->OpenSender());
    static_cast<void>(transport_->OpenReceiver());
}

void ElectionNode::CloseTransport() { transport_->Close(); }

void ElectionNode::Start() {
    view_.ShowState(StateName(state_));
    view_.StartTimer(kElectionTimerId, kElectionPeriodMs);
    view_.StartTimer(kReceiveTimerId, kReceivePeriodMs);
    view_.AddEventLine(kInitialisedLine);
}

void ElectionNode::OnTimer(int timerId) {
    if (timerId == kElectionTimerId) {
        OnElectionTick();
    } else if (timerId == kReceiveTimerId) {
        OnReceivePoll();
    }
}

// A send can open a modal report inside which further ticks run. Every branch changes the state
// before it sends, and what follows a send does not depend on the state, so nesting stays sound.
void ElectionNode::OnElectionTick() {
    tickCount_ = (tickCount_ + 1) % kTickCountRange;
    switch (state_) {
        case NodeState::Slave: {
            std::int32_t now = tickCount_;
            if (now < lastHeartbeatTick_) now += kTickCountRange;
            if (now - lastHeartbeatTick_ >= kHeartbeatTimeoutTicks) StandAsCandidate();
            break;
        }
        case NodeState::Candidate:
            ++candidateTickCount_;
            if (candidateTickCount_ >= kCandidateWaitTicks) {
                ChangeState(NodeState::Master);
                transport_->SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
            }
            break;
        case NodeState::Master: transport_->SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage); break;
    }
}

// The answers wait for the end of the poll, so whatever the poll read afterwards (a higher
// trigger, a heartbeat) has had its say: a node that fell back or stepped down answers nothing.
// Nothing the poll does in between adds to the queue, so it ends after at most one full queue.
void ElectionNode::OnReceivePoll() {
    transport_->TakeWaiting();
    const std::uint32_t dropped = transport_->TakeDroppedCount();
    if (dropped > 0) {
        std::string line(kQueueFullPrefix);
        line.append(std::to_string(dropped)).append(kQueueFullSuffix);
        view_.AddEventLine(line);
    }
    PollAnswers answers;
    for (std::size_t read = 0; read < kReceiveQueueCapacity; ++read) {
        const ReceiveResult result = transport_->ReceiveOne();
        if (!result.datagramRead) break;
        if (!result.message) continue;
        if (result.message->type == ElectionMessageType::MasterHeartbeatMessage) {
            HandleHeartbeat(result.message->sender);
        } else {
            HandleTrigger(result.message->sender, answers);
        }
    }
    SendAnswers(answers);
}

void ElectionNode::OnHeartbeat(const shell::Ipv4Address& sender) { HandleHeartbeat(sender); }

void ElectionNode::OnElectionTrigger(const shell::Ipv4Address& sender) {
    PollAnswers answers;
    HandleTrigger(sender, answers);
    SendAnswers(answers);
}

void ElectionNode::HandleHeartbeat(const shell::Ipv4Address& sender) {
    switch (state_) {
        case NodeState::Slave:
            view_.AddEventLine(kSlaveHeardHeartbeatLine);
            lastHeartbeatTick_ = tickCount_;
            heardMaster_ = sender;
            break;
        case NodeState::Candidate:
            view_.AddEventLine(kCandidateHeardHeartbeatLine);
            heardMaster_ = sender;
            ChangeState(NodeState::Slave);
            lastHeartbeatTick_ = tickCount_;
            break;
        case NodeState::Master:
            view_.AddEventLine(kMasterHeardHeartbeatLine);
            if (!OutweighsSender(sender)) {
                heardMaster_ = sender;
                ChangeState(NodeState::Slave);
                lastHeartbeatTick_ = tickCount_;
            }
            break;
    }
}

void ElectionNode::HandleTrigger(const shell::Ipv4Address& sender, PollAnswers& answers) {
    switch (state_) {
        case NodeState::Slave:
            view_.AddEventLine(kSlaveHeardTriggerLine);
            // A lower node's trigger leaves the Slave waiting for its own timeout; a higher node
            // that campaigns is alive, so the Slave waits for it as for a Master.
            if (!OutweighsSender(sender)) lastHeartbeatTick_ = tickCount_;
            break;
        case NodeState::Candidate:
            view_.AddEventLine(kCandidateHeardTriggerLine);
            if (OutweighsSender(sender)) {
                // The answer makes the lower node fall back; the three-tick wait goes on.
                answers.lowerTriggerAsCandidate = true;
            } else {
                ChangeState(NodeState::Slave);
                lastHeartbeatTick_ = tickCount_;
            }
            break;
        case NodeState::Master:
            view_.AddEventLine(kMasterHeardTriggerLine);
            answers.triggerAsMaster = true;
            break;
    }
}

// A poll ends in one state, so at most one of the two answers applies.
void ElectionNode::SendAnswers(const PollAnswers& answers) {
    if (state_ == NodeState::Candidate && answers.lowerTriggerAsCandidate) {
        transport_->SendElectionMessage(ElectionMessageType::ElectionTriggerMessage);
        view_.AddEventLine(kLocalWonLine);
    } else if (state_ == NodeState::Master && answers.triggerAsMaster) {
        transport_->SendElectionMessage(ElectionMessageType::MasterHeartbeatMessage);
    }
}

void ElectionNode::ChangeState(NodeState newState) {
    const std::string_view oldName = StateName(state_);
    state_ = newState;
    const std::string_view newName = StateName(state_);
    std::string line;
    line.reserve(kStateChangePrefix.size() + oldName.size() + kStateChangeArrow.size() + newName.size());
    line.append(kStateChangePrefix).append(oldName).append(kStateChangeArrow).append(newName);
    view_.AddEventLine(line);
    view_.ShowState(newName);
}

void ElectionNode::SetCounters(NodeState state, std::int32_t tickCount, std::int32_t lastHeartbeatTick,
                               std::int32_t candidateTickCount) {
    state_ = state;
    tickCount_ = tickCount;
    lastHeartbeatTick_ = lastHeartbeatTick;
    candidateTickCount_ = candidateTickCount;
}

bool ElectionNode::OutweighsSender(const shell::Ipv4Address& sender) const {
    return Outweighs(transport_->OwnAddress(), sender);
}

void ElectionNode::StandAsCandidate() {
    heardMaster_.reset();
    ChangeState(NodeState::Candidate);
    candidateTickCount_ = 0;
    transport_->SendElectionMessage(ElectionMessageType::ElectionTriggerMessage);
}

}  // namespace election
