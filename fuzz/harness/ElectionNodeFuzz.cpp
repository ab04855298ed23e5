// ElectionNode with its real ElectionTransport, driven without the kernel's queue: the input
// chooses the node's own address and where its counters start, then runs election ticks, receive
// polls, datagrams of any size and content from any address (the own one included, and floods
// that overflow the node's queue), and heartbeats and triggers handed straight to the node.
// Datagrams go straight into the transport's own queue, where the socket's readiness would put
// them; the node's sends come back the same way, as loopback would bring them. The sender may be
// left closed, so every send fails and the one failure box opens, inside which the input may run
// further ticks and polls. Every stop replays: nothing depends on timing.
// Oracle: a model the harness keeps of the node (state, tick count, last heartbeat tick,
// candidate ticks, the queue) gives every line, state shown, send and box, checked as they come.

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "election/node/ElectionNode.h"
#include "election/node/ElectionTransport.h"
#include "election/node/EventLines.h"
#include "election/node/ReceiveQueue.h"
#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/LoopbackPeer.h"
#include "tests/support/FakeLocalHost.h"

namespace {

using election::ElectionMessageType;
using election::NodeState;

constexpr int kMaxSteps = 256;
constexpr std::size_t kMaxDatagram = 8;
constexpr std::int32_t kTickRange = 1000;
constexpr std::int32_t kTimeoutTicks = 3;
constexpr std::int32_t kWaitTicks = 3;
// A flood sends this many times 1 to 255 copies: enough to overflow the node's queue.
constexpr std::uint32_t kFloodStep = 20;

// The weight as the node must compare it: the fourth octet decides first.
std::uint32_t Weight(const shell::Ipv4Address& address) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(address.bytes[i]) << (8 * i);
    return value;
}

std::string_view Name(NodeState state) {
    switch (state) {
        case NodeState::Slave: return "Slave";
        case NodeState::Candidate: return "Candidate";
        case NodeState::Master: return "Master";
    }
    return "Unknown";
}

// What the node must be and do, kept by the harness alone.
struct Model {
    NodeState state = NodeState::Slave;
    std::int32_t tick = 0;
    std::int32_t lastHeartbeat = 0;
    std::int32_t candidateTicks = 0;
    std::deque<election::QueuedDatagram> queue;
    std::uint32_t dropped = 0;
};

class Run;

// Between the node and its real transport: every call is checked against the model.
class CheckingChannel final : public election::ElectionChannel {
public:
    CheckingChannel(Run& run, std::unique_ptr<election::ElectionTransport> inner)
        : run_(run), inner_(std::move(inner)) {}
    bool OpenSender() override { return inner_->OpenSender(); }
    bool OpenReceiver() override { return inner_->OpenReceiver(); }
    void SendElectionMessage(ElectionMessageType type) override;
    void TakeWaiting() override;
    election::ReceiveResult ReceiveOne() override;
    std::uint32_t TakeDroppedCount() override;
    int ReceiveDescriptor() const override { return inner_->ReceiveDescriptor(); }
    void Close() override { inner_->Close(); }
    shell::Ipv4Address OwnAddress() const override { return inner_->OwnAddress(); }

    election::ElectionTransport& Inner() { return *inner_; }

private:
    Run& run_;
    std::unique_ptr<election::ElectionTransport> inner_;
};

class CheckingView final : public election::ElectionView {
public:
    explicit CheckingView(Run& run) : run_(run) {}
    void AddEventLine(std::string_view text) override;
    void ShowState(std::string_view text) override;
    void ReportError(std::string_view text) override;
    void StartTimer(int, int) override {}
    // The own address always resolves.
    void ShowLookupFailure(std::string_view, std::string_view) override { FUZZ_CHECK(false); }
    void RequestCancel() override { FUZZ_CHECK(false); }

private:
    Run& run_;
};

class Run {
public:
    Run(FuzzInput& input, const shell::Ipv4Address& own, bool senderOpen)
        : input_(input), own_(own), senderOpen_(senderOpen), localHost_(own), view_(*this) {
        // The node's sends go to a socket of the harness that is never read, and its receiver
        // has a port the system picked that nobody sends to: the kernel adds nothing.
        shell::Ipv4Endpoint sink;
        ready_ = sink_.Open(shell::SocketKind::Datagram) == shell::kNoSocketError &&
                 sink_.Bind({fuzz::kLoopback, 0}) == shell::kNoSocketError &&
                 sink_.LocalEndpoint(sink) == shell::kNoSocketError;
        if (!ready_) return;
        election::ElectionEnvironment config;
        config.localAddress = localHost_.Source();
        config.destination = {fuzz::kLoopback, sink.port};
        config.receiveBind = {fuzz::kLoopback, 0};
        auto channel =
            std::make_unique<CheckingChannel>(*this, std::make_unique<election::ElectionTransport>(config, view_));
        transport_ = &channel->Inner();
        node_ = std::make_unique<election::ElectionNode>(std::move(channel), view_);
        // A sender that did not open is a node whose sends fail, which runs cover on purpose.
        if (senderOpen_) static_cast<void>(transport_->OpenSender());
        ready_ = transport_->OpenReceiver();
    }
    ~Run() {
        if (node_) node_->CloseTransport();
    }

    bool Ready() const { return ready_; }

    // The counters may start anywhere the node can be, so the input reaches every row soon.
    void Start() {
        if (input_.Byte() % 2 == 1) {
            model_.state = static_cast<NodeState>(input_.Below(3));
            model_.tick = TickFromInput();
            model_.lastHeartbeat = TickFromInput();
            model_.candidateTicks =
                model_.state == NodeState::Candidate ? static_cast<std::int32_t>(input_.Below(3)) : 0;
            node_->SetCounters(model_.state, model_.tick, model_.lastHeartbeat, model_.candidateTicks);
        }
        ExpectShow(model_.state);
        Expect(election::kInitialisedLine);
        node_->Start();
        CheckDone();
    }

    void Step() {
        switch (input_.Below(9)) {
            case 0: Tick(); break;
            case 1: Poll(); break;
            case 2: Arrive(OtherSender(), 1); break;
            case 3: Arrive(own_, 1); break;
            case 4: Direct(ElectionMessageType::MasterHeartbeatMessage); break;
            case 5: Direct(ElectionMessageType::ElectionTriggerMessage); break;
            case 6:
                for (std::uint32_t n = 1 + input_.Below(4); n > 0; --n) Tick();
                break;
            case 7:
                for (std::uint32_t n = 1 + input_.Below(4); n > 0; --n) Poll();
                break;
            case 8: Arrive(OtherSender(), 1 + input_.Below(255) * kFloodStep); break;
        }
    }

    void Finish() {
        Poll();
        Poll();
    }

    // --- Called by the channel and the view, in the order the node calls them. ---

    void OnLine(std::string_view text) {
        FUZZ_CHECK(!expected_.empty() && expected_.front().line && *expected_.front().line == text);
        expected_.pop_front();
        // The node's own datagram comes back to its receiver once sent, as on loopback.
        if (senderOpen_ && (text == election::kHeartbeatSentLine || text == election::kTriggerSentLine)) {
            const auto type = text == election::kHeartbeatSentLine ? ElectionMessageType::MasterHeartbeatMessage
                                                                   : ElectionMessageType::ElectionTriggerMessage;
            election::QueuedDatagram datagram;
            datagram.bytes = election::EncodeElectionMessage(type);
            datagram.size = static_cast<std::int32_t>(election::kElectionMessageSize);
            datagram.source = own_;
            Deliver(datagram);
        }
    }

    void OnShow(std::string_view text) {
        FUZZ_CHECK(!expected_.empty() && expected_.front().show && *expected_.front().show == text);
        expected_.pop_front();
    }

    // The sender is closed: the first failed send opens the box before its sent line, and no
    // later one does, as every send after it fails in the same run. Inside it, the input may run
    // further steps, whose lines come before the rest of the outer step's.
    void OnBox(std::string_view text) {
        FUZZ_CHECK(text == election::kSendFailedText);
        FUZZ_CHECK(!senderOpen_ && !boxOpened_);
        FUZZ_CHECK(!expected_.empty() && expected_.front().line &&
                   (*expected_.front().line == election::kHeartbeatSentLine ||
                    *expected_.front().line == election::kTriggerSentLine));
        boxOpened_ = true;
        std::deque<Expected> outer;
        outer.swap(expected_);
        for (std::uint32_t n = input_.Below(3); n > 0 && !input_.Empty(); --n) Step();
        CheckDone();
        expected_.swap(outer);
    }

    void OnSend() {
        FUZZ_CHECK(sendsAllowed_ > 0);
        --sendsAllowed_;
    }

    // Readiness and the poll's own take find nothing on the socket: nobody sends to it.
    void OnTakeWaiting(std::size_t queuedBefore) { FUZZ_CHECK(transport_->QueuedCount() == queuedBefore); }

    void OnDroppedTaken(std::uint32_t reported) {
        FUZZ_CHECK(reported == pollDropped_);
        pollDropped_ = 0;
    }

    // One read of the node's queue: the oldest datagram, which the model already handled.
    void OnRead(const election::ReceiveResult& result) {
        if (pollReads_.empty()) {
            FUZZ_CHECK(!result.datagramRead);
            return;
        }
        const Read read = pollReads_.front();
        pollReads_.pop_front();
        FUZZ_CHECK(result.datagramRead);
        FUZZ_CHECK(result.message.has_value() == read.message.has_value());
        if (read.message) FUZZ_CHECK(*result.message == *read.message);
    }

private:
    struct Expected {
        std::optional<std::string> line;
        std::optional<std::string> show;
    };
    struct Read {
        std::optional<election::ReceivedElectionMessage> message;
    };
    struct Answers {
        bool lowerTriggerAsCandidate = false;
        bool triggerAsMaster = false;
    };

    void Expect(std::string_view line) { expected_.push_back({std::string(line), std::nullopt}); }
    void ExpectShow(NodeState state) { expected_.push_back({std::nullopt, std::string(Name(state))}); }
    void ExpectChange(NodeState to) {
        Expect(std::string(election::kStateChangePrefix) + std::string(Name(model_.state)) +
               std::string(election::kStateChangeArrow) + std::string(Name(to)));
        ExpectShow(to);
        model_.state = to;
    }
    void ExpectSend(ElectionMessageType type) {
        ++sendsAllowed_;
        Expect(type == ElectionMessageType::MasterHeartbeatMessage ? election::kHeartbeatSentLine
                                                                   : election::kTriggerSentLine);
    }
    // Everything expected was seen, every send allowed was made, the model and the node agree.
    void CheckDone() {
        FUZZ_CHECK(expected_.empty() && sendsAllowed_ == 0 && pollReads_.empty());
        FUZZ_CHECK(node_->State() == model_.state && node_->TickCount() == model_.tick &&
                   node_->LastHeartbeatTick() == model_.lastHeartbeat &&
                   node_->CandidateTickCount() == model_.candidateTicks);
        FUZZ_CHECK(transport_->QueuedCount() == model_.queue.size());
    }

    std::int32_t TickFromInput() {
        const std::uint32_t high = input_.Byte();
        const std::uint32_t low = input_.Byte();
        return static_cast<std::int32_t>((high << 8 | low) % kTickRange);
    }

    bool Outweighs(const shell::Ipv4Address& sender) const { return Weight(own_) > Weight(sender); }

    // Mostly addresses that differ from the own one in one octet, so they fall on both sides.
    shell::Ipv4Address OtherSender() {
        shell::Ipv4Address sender = own_;
        if (input_.Byte() < 0x40) {
            for (auto& byte : sender.bytes) byte = input_.Byte();
        } else {
            sender.bytes[input_.Below(4)] = input_.Byte();
        }
        return sender;
    }

    void Deliver(const election::QueuedDatagram& datagram) {
        if (model_.queue.size() >= election::kReceiveQueueCapacity) {
            ++model_.dropped;
        } else {
            model_.queue.push_back(datagram);
        }
        transport_->Deliver(datagram);
    }

    void Arrive(const shell::Ipv4Address& source, std::uint32_t copies) {
        election::QueuedDatagram datagram;
        datagram.size = static_cast<std::int32_t>(input_.Below(kMaxDatagram + 1));
        const std::uint8_t shape = input_.Byte();
        if (shape < 0x80) {
            datagram.bytes = {static_cast<std::uint8_t>(shape & 1), 0, 0, 0};  // a heartbeat or a trigger
        } else {
            const auto raw = input_.Take(election::kElectionMessageSize);
            std::copy(raw.begin(), raw.end(), datagram.bytes.begin());
        }
        // Bytes past the datagram's end are not the datagram's.
        for (std::size_t i = static_cast<std::size_t>(std::max(datagram.size, 0)); i < datagram.bytes.size(); ++i)
            datagram.bytes[i] = 0;
        datagram.source = source;
        for (; copies > 0; --copies) Deliver(datagram);
    }

    void Tick() {
        model_.tick = (model_.tick + 1) % kTickRange;
        switch (model_.state) {
            case NodeState::Slave: {
                const std::int32_t elapsed = model_.tick >= model_.lastHeartbeat
                                                 ? model_.tick - model_.lastHeartbeat
                                                 : model_.tick + kTickRange - model_.lastHeartbeat;
                if (elapsed >= kTimeoutTicks) {
                    ExpectChange(NodeState::Candidate);
                    model_.candidateTicks = 0;
                    ExpectSend(ElectionMessageType::ElectionTriggerMessage);
                }
                break;
            }
            case NodeState::Candidate:
                ++model_.candidateTicks;
                if (model_.candidateTicks >= kWaitTicks) {
                    ExpectChange(NodeState::Master);
                    ExpectSend(ElectionMessageType::MasterHeartbeatMessage);
                }
                break;
            case NodeState::Master: ExpectSend(ElectionMessageType::MasterHeartbeatMessage); break;
        }
        node_->OnTimer(election::kElectionTimerId);
        CheckDone();
    }

    void Heard(const election::ReceivedElectionMessage& message, Answers& answers) {
        if (message.type == ElectionMessageType::MasterHeartbeatMessage) {
            switch (model_.state) {
                case NodeState::Slave:
                    Expect(election::kSlaveHeardHeartbeatLine);
                    model_.lastHeartbeat = model_.tick;
                    break;
                case NodeState::Candidate:
                    Expect(election::kCandidateHeardHeartbeatLine);
                    ExpectChange(NodeState::Slave);
                    model_.lastHeartbeat = model_.tick;
                    break;
                case NodeState::Master:
                    Expect(election::kMasterHeardHeartbeatLine);
                    if (!Outweighs(message.sender)) {
                        ExpectChange(NodeState::Slave);
                        model_.lastHeartbeat = model_.tick;
                    }
                    break;
            }
            return;
        }
        switch (model_.state) {
            case NodeState::Slave:
                Expect(election::kSlaveHeardTriggerLine);
                if (!Outweighs(message.sender)) model_.lastHeartbeat = model_.tick;
                break;
            case NodeState::Candidate:
                Expect(election::kCandidateHeardTriggerLine);
                if (Outweighs(message.sender)) {
                    answers.lowerTriggerAsCandidate = true;
                } else {
                    ExpectChange(NodeState::Slave);
                    model_.lastHeartbeat = model_.tick;
                }
                break;
            case NodeState::Master:
                Expect(election::kMasterHeardTriggerLine);
                answers.triggerAsMaster = true;
                break;
        }
    }

    // One answer at the end, from the state the poll ended in.
    void Answer(const Answers& answers) {
        if (model_.state == NodeState::Candidate && answers.lowerTriggerAsCandidate) {
            ExpectSend(ElectionMessageType::ElectionTriggerMessage);
            Expect(election::kLocalWonLine);
        } else if (model_.state == NodeState::Master && answers.triggerAsMaster) {
            ExpectSend(ElectionMessageType::MasterHeartbeatMessage);
        }
    }

    // The filter: exactly four bytes, not from the own address, a known type.
    std::optional<election::ReceivedElectionMessage> Filter(const election::QueuedDatagram& datagram) {
        if (datagram.size != static_cast<std::int32_t>(election::kElectionMessageSize)) return std::nullopt;
        if (datagram.source == own_) {
            Expect(election::kIgnoreSelfLine);
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < election::kElectionMessageSize; ++i)
            value |= static_cast<std::uint32_t>(datagram.bytes[i]) << (8 * i);
        if (value > 1) return std::nullopt;
        const auto type =
            value == 0 ? ElectionMessageType::MasterHeartbeatMessage : ElectionMessageType::ElectionTriggerMessage;
        Expect(type == ElectionMessageType::MasterHeartbeatMessage ? election::kHeartbeatReceivedLine
                                                                   : election::kTriggerReceivedLine);
        return election::ReceivedElectionMessage{type, datagram.source};
    }

    // The whole queue, oldest first, after the line for what a full queue dropped.
    void Poll() {
        pollDropped_ = std::exchange(model_.dropped, 0);
        if (pollDropped_ > 0) {
            Expect(std::string(election::kQueueFullPrefix) + std::to_string(pollDropped_) +
                   std::string(election::kQueueFullSuffix));
        }
        Answers answers;
        for (; !model_.queue.empty(); model_.queue.pop_front()) {
            const auto message = Filter(model_.queue.front());
            pollReads_.push_back({message});
            if (message) Heard(*message, answers);
        }
        Answer(answers);
        node_->OnTimer(election::kReceiveTimerId);
        FUZZ_CHECK(pollDropped_ == 0);
        CheckDone();
    }

    // A message handed straight to the node is a poll of one, without the queue.
    void Direct(ElectionMessageType type) {
        const shell::Ipv4Address sender = OtherSender();
        // The transport never hands over the node's own address.
        if (sender == own_) return;
        Answers answers;
        Heard({type, sender}, answers);
        if (type == ElectionMessageType::MasterHeartbeatMessage) {
            node_->OnHeartbeat(sender);
        } else {
            Answer(answers);
            node_->OnElectionTrigger(sender);
        }
        CheckDone();
    }

    FuzzInput& input_;
    const shell::Ipv4Address own_;
    const bool senderOpen_;
    const ::test::FakeLocalHost localHost_;
    CheckingView view_;
    shell::Socket sink_;
    bool ready_ = false;
    election::ElectionTransport* transport_ = nullptr;
    std::unique_ptr<election::ElectionNode> node_;
    Model model_;
    std::deque<Expected> expected_;
    std::deque<Read> pollReads_;
    std::uint32_t pollDropped_ = 0;
    int sendsAllowed_ = 0;
    bool boxOpened_ = false;
};

void CheckingChannel::SendElectionMessage(ElectionMessageType type) {
    run_.OnSend();
    inner_->SendElectionMessage(type);
}

void CheckingChannel::TakeWaiting() {
    const std::size_t before = inner_->QueuedCount();
    inner_->TakeWaiting();
    run_.OnTakeWaiting(before);
}

election::ReceiveResult CheckingChannel::ReceiveOne() {
    const election::ReceiveResult result = inner_->ReceiveOne();
    run_.OnRead(result);
    return result;
}

std::uint32_t CheckingChannel::TakeDroppedCount() {
    const std::uint32_t dropped = inner_->TakeDroppedCount();
    run_.OnDroppedTaken(dropped);
    return dropped;
}

void CheckingView::AddEventLine(std::string_view text) { run_.OnLine(text); }

void CheckingView::ShowState(std::string_view text) { run_.OnShow(text); }

void CheckingView::ReportError(std::string_view text) { run_.OnBox(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const bool senderOpen = input.Byte() % 4 != 0;
    shell::Ipv4Address own;
    for (auto& byte : own.bytes) byte = input.Byte();
    Run run(input, own, senderOpen);
    if (!run.Ready()) return 0;
    run.Start();
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) run.Step();
    run.Finish();
    return 0;
}
