// ElectionNode with its real ElectionTransport on loopback, fed arbitrary sequences of election
// ticks, receive polls and datagrams of any size and content from any 127.x.y.z address (the own
// address 127.0.0.1 included), plus heartbeats and triggers handed straight to the node from
// addresses anywhere in the IPv4 space. The sender may be left closed, so every send fails and a
// failure box opens, inside which the input may run further ticks and polls. Checked throughout:
//  - the state is one of the three, and the counters stay in their ranges;
//  - every state change adds "StateChange A -> B" with the right names and then shows B;
//  - each poll reads the waiting datagrams oldest first and stops only when nothing waits or
//    after its limit of reads; every read does exactly what the datagram filter allows: a
//    datagram of other than four bytes or of an unknown type adds nothing and changes nothing,
//    one from the own address adds only "Ignore message from self", any other yields its message
//    with the sender's address after its received line;
//  - a poll (and a message handed straight to the node, which is a poll of one) sends nothing
//    while it reads and at most one answer when it ends: one trigger followed by "Local won" when
//    it ends as Candidate and read a lower trigger as Candidate, one heartbeat when it ends as
//    Master and read a trigger as Master, nothing otherwise;
//  - no failure box ever opens inside another.
// The harness keeps its own copy of the socket's queue and keeps it well inside the receive
// buffer before every step that can make the node send, so the kernel never drops a datagram.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "election/ElectionNode.h"
#include "election/ElectionTransport.h"
#include "election/EventLines.h"
#include "election/NodeIdentity.h"
#include "fuzz/harness/FuzzInput.h"
#include "fuzz/harness/LoopbackPeer.h"
#include "tests/support/FakeLocalHost.h"

namespace {

using election::ElectionMessageType;
using election::NodeState;

constexpr int kMaxSteps = 256;
constexpr std::size_t kMaxQueued = 64;  // well inside the receive buffer, so nothing is dropped
constexpr int kMaxNesting = 2;
constexpr std::size_t kMaxDatagram = 8;

struct Datagram {
    shell::Ipv4Address source;
    std::vector<std::uint8_t> bytes;
};

class Run;

// Between the node and its real transport: every read is checked against the harness's copy of
// the socket's queue.
class CheckingChannel final : public election::ElectionChannel {
public:
    CheckingChannel(Run& run, std::unique_ptr<election::ElectionTransport> inner)
        : run_(run), inner_(std::move(inner)) {}
    bool OpenSender() override { return inner_->OpenSender(); }
    bool OpenReceiver() override { return inner_->OpenReceiver(); }
    void SendElectionMessage(ElectionMessageType type) override { inner_->SendElectionMessage(type); }
    election::ReceiveResult ReceiveOne() override;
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
    void ShowState(std::string_view text) override {
        // Start shows the first state; every later show follows its StateChange line.
        FUZZ_CHECK(!started_ || (pendingShow_ && *pendingShow_ == text));
        started_ = true;
        shown_ = std::string(text);
        pendingShow_.reset();
    }
    void ReportError(std::string_view text) override;
    void StartTimer(int, int) override {}
    // The own address always resolves.
    void ShowLookupFailure(std::string_view, std::string_view) override { FUZZ_CHECK(false); }
    void RequestCancel() override { FUZZ_CHECK(false); }

    const std::string& Shown() const { return shown_; }
    bool ShowPending() const { return pendingShow_.has_value(); }
    std::vector<std::string> lines;

private:
    Run& run_;
    std::string shown_;
    std::optional<std::string> pendingShow_;
    bool started_ = false;
    bool reportOpen_ = false;
};

class Run {
public:
    Run(FuzzInput& input, std::uint16_t port, bool senderOpen) : input_(input), port_(port), view_(*this) {
        election::ElectionEnvironment config;
        config.localAddress = localHost_.Source();
        config.destination = {fuzz::kLoopback, port};
        config.receiveBind = {fuzz::kLoopback, port};
        auto channel =
            std::make_unique<CheckingChannel>(*this, std::make_unique<election::ElectionTransport>(config, view_));
        transport_ = &channel->Inner();
        node_ = std::make_unique<election::ElectionNode>(std::move(channel), view_);
        // A sender that did not open is a node whose sends fail, which runs cover on purpose; a
        // receiver that did not open makes the run not Ready().
        if (senderOpen) static_cast<void>(transport_->OpenSender());
        static_cast<void>(transport_->OpenReceiver());
        node_->Start();
    }
    ~Run() { node_->CloseTransport(); }

    bool Ready() const { return transport_->IsReceiverOpen(); }

    void Step() {
        switch (input_.Below(8)) {
            case 0: Tick(); break;
            case 1: Poll(); break;
            // The last byte avoids 0 and 255: network and broadcast addresses are no sources.
            case 2:
                SendFrom({{127, input_.Byte(), input_.Byte(), static_cast<std::uint8_t>(1 + input_.Below(254))}});
                break;
            case 3: SendFrom(fuzz::kLoopback); break;
            case 4: Direct(ElectionMessageType::MasterHeartbeatMessage); break;
            case 5: Direct(ElectionMessageType::ElectionTriggerMessage); break;
            case 6:
                for (std::uint32_t n = 1 + input_.Below(4); n > 0; --n) Tick();
                break;
            case 7:
                for (std::uint32_t n = 1 + input_.Below(4); n > 0; --n) Poll();
                break;
        }
        CheckState();
    }

    // Inside a failure box: the input decides how many ticks and polls run before it closes.
    void WhileReportOpen() {
        NoteAnswerMoment(0);
        if (nesting_ >= kMaxNesting) return;
        ++nesting_;
        // What runs inside the box is not part of the poll whose answer opened it.
        const PollWatch outer = watch_;
        watch_ = PollWatch{};
        for (std::uint32_t n = input_.Below(3); n > 0 && !input_.Empty(); --n) Step();
        watch_ = outer;
        --nesting_;
    }

    // The node's own sends come back to its receiver from the own address.
    void OnOwnSend(std::string_view line) {
        if (watch_.active) {
            NoteAnswerMoment(1);
            ++(line == election::kHeartbeatSentLine ? watch_.heartbeatsSent : watch_.triggersSent);
        }
        if (!transport_->IsSenderOpen()) return;
        const auto type = line == election::kHeartbeatSentLine ? ElectionMessageType::MasterHeartbeatMessage
                                                               : ElectionMessageType::ElectionTriggerMessage;
        const election::ElectionMessage payload = election::EncodeElectionMessage(type);
        queue_.push_back({fuzz::kLoopback, {payload.begin(), payload.end()}});
    }

    // "Local won" follows the answering trigger.
    void OnLocalWon() {
        if (watch_.active) {
            FUZZ_CHECK(watch_.triggersSent == 1);
            ++watch_.localWonLines;
        }
    }

    void Finish() {
        while (!queue_.empty()) Poll();
        CheckState();
    }

private:
    // A Master sends at every tick; polls keep its own datagrams within the receive buffer.
    void Tick() {
        while (queue_.size() >= kMaxQueued) Poll();
        node_->OnTimer(election::kElectionTimerId);
    }

    void Poll() {
        CheckQuietSinceLastRead();
        const int outerReads = readsInPoll_;
        const bool outerLastFoundNothing = lastReadFoundNothing_;
        const PollWatch outerWatch = watch_;
        readsInPoll_ = 0;
        lastReadFoundNothing_ = false;
        watch_ = OpenPollWatch();
        node_->OnTimer(election::kReceiveTimerId);
        CheckQuietSinceLastRead();
        FUZZ_CHECK(readsInPoll_ >= 1 && readsInPoll_ <= election::kMaxDatagramsPerPoll);
        FUZZ_CHECK(lastReadFoundNothing_ || readsInPoll_ == election::kMaxDatagramsPerPoll);
        CheckAnswers();
        readsInPoll_ = outerReads;
        lastReadFoundNothing_ = outerLastFoundNothing;
        watch_ = outerWatch;
    }

    // What a poll read that calls for an answer, and what it sent.
    struct PollWatch {
        bool active = false;
        bool lowerTriggerAsCandidate = false;
        bool triggerAsMaster = false;
        std::optional<NodeState> stateWhenAnswering;
        int triggersSent = 0;
        int heartbeatsSent = 0;
        int localWonLines = 0;
    };

    static PollWatch OpenPollWatch() {
        PollWatch watch;
        watch.active = true;
        return watch;
    }

    // A trigger about to be handled in the node's present state.
    void NoteTrigger(const shell::Ipv4Address& sender) {
        if (node_->State() == NodeState::Candidate && election::Outweighs(fuzz::kLoopback, sender))
            watch_.lowerTriggerAsCandidate = true;
        if (node_->State() == NodeState::Master) watch_.triggerAsMaster = true;
    }

    // The first send or box of a poll comes after its last message was handled; a last read
    // without a message has changed nothing up to then but the lines just added for the answer.
    void NoteAnswerMoment(std::size_t answerLinesAdded) {
        if (!watch_.active || watch_.stateWhenAnswering) return;
        watch_.stateWhenAnswering = node_->State();
        if (quietSince_) {
            FUZZ_CHECK(view_.lines.size() == quietSince_->lines + answerLinesAdded &&
                       node_->State() == quietSince_->state && Counters() == quietSince_->counters);
            quietSince_.reset();
        }
    }

    void CheckAnswers() {
        const NodeState ended = watch_.stateWhenAnswering.value_or(node_->State());
        const bool trigger = ended == NodeState::Candidate && watch_.lowerTriggerAsCandidate;
        const bool heartbeat = ended == NodeState::Master && watch_.triggerAsMaster;
        FUZZ_CHECK(watch_.triggersSent == (trigger ? 1 : 0));
        FUZZ_CHECK(watch_.heartbeatsSent == (heartbeat ? 1 : 0));
        FUZZ_CHECK(watch_.localWonLines == watch_.triggersSent);
    }

public:
    // One read of the node's receive poll, against the oldest datagram the harness sent.
    election::ReceiveResult CheckedReceive(election::ElectionTransport& inner) {
        CheckQuietSinceLastRead();
        ++readsInPoll_;
        const std::size_t linesBefore = view_.lines.size();
        const std::optional<Datagram> next =
            queue_.empty() ? std::nullopt : std::optional<Datagram>(std::move(queue_.front()));
        if (!queue_.empty()) queue_.pop_front();
        const election::ReceiveResult result = inner.ReceiveOne();
        lastReadFoundNothing_ = !next;
        if (!next) {
            FUZZ_CHECK(!result.datagramRead && view_.lines.size() == linesBefore);
            return result;
        }
        FUZZ_CHECK(result.datagramRead);
        // Answers wait for the end of the poll.
        FUZZ_CHECK(watch_.triggersSent == 0 && watch_.heartbeatsSent == 0);
        std::optional<std::uint32_t> type;
        if (next->bytes.size() == election::kElectionMessageSize) {
            type = 0;
            for (std::size_t i = 0; i < election::kElectionMessageSize; ++i) {
                *type |= static_cast<std::uint32_t>(next->bytes[i]) << (8 * i);
            }
        }
        const bool fromSelf = next->source == fuzz::kLoopback;
        if (!type || (!fromSelf && *type > 1)) {
            // Dropped by the filter: not a line, not a change.
            FUZZ_CHECK(!result.message && view_.lines.size() == linesBefore);
            ExpectQuietUntilNextRead();
        } else if (fromSelf) {
            FUZZ_CHECK(!result.message);
            FUZZ_CHECK(view_.lines.size() == linesBefore + 1 && view_.lines.back() == election::kIgnoreSelfLine);
            ExpectQuietUntilNextRead();
        } else {
            const auto expected =
                *type == 0 ? ElectionMessageType::MasterHeartbeatMessage : ElectionMessageType::ElectionTriggerMessage;
            FUZZ_CHECK(result.message && result.message->type == expected && result.message->sender == next->source);
            FUZZ_CHECK(view_.lines.size() == linesBefore + 1 &&
                       view_.lines.back() ==
                           (*type == 0 ? election::kHeartbeatReceivedLine : election::kTriggerReceivedLine));
            if (*type == 1) NoteTrigger(next->source);
        }
        return result;
    }

private:
    // A read that yields no message leaves the node as it was: nothing happens until the next
    // read or the end of the poll.
    void ExpectQuietUntilNextRead() { quietSince_ = Quiet{view_.lines.size(), node_->State(), Counters()}; }
    void CheckQuietSinceLastRead() {
        if (!quietSince_) return;
        FUZZ_CHECK(view_.lines.size() == quietSince_->lines && node_->State() == quietSince_->state &&
                   Counters() == quietSince_->counters);
        quietSince_.reset();
    }

    void SendFrom(const shell::Ipv4Address& source) {
        const std::size_t size = input_.Below(kMaxDatagram + 1);
        std::vector<std::uint8_t> bytes(size, 0);
        const std::uint8_t shape = input_.Byte();
        if (shape < 0x80 && size >= 1) {
            bytes[0] = shape & 1;  // a heartbeat or a trigger, if four bytes long
        } else {
            const auto raw = input_.Take(size);
            std::copy(raw.begin(), raw.end(), bytes.begin());
        }
        if (queue_.size() >= kMaxQueued) return;
        shell::Socket sender;
        if (sender.Open(shell::SocketKind::Datagram) != shell::kNoSocketError) return;
        if (sender.Bind({source, 0}) != shell::kNoSocketError) return;
        if (!sender.SendTo(bytes, {fuzz::kLoopback, port_}).Ok()) return;
        queue_.push_back({source, std::move(bytes)});
    }

    // A Master answers every trigger with a heartbeat that comes back to its receiver.
    void Direct(ElectionMessageType type) {
        while (queue_.size() >= kMaxQueued) Poll();
        const shell::Ipv4Address sender{{input_.Byte(), input_.Byte(), input_.Byte(), input_.Byte()}};
        // The transport never hands over the node's own address.
        if (sender == fuzz::kLoopback) return;
        const PollWatch outer = watch_;
        watch_ = OpenPollWatch();
        if (type == ElectionMessageType::MasterHeartbeatMessage) {
            node_->OnHeartbeat(sender);
        } else {
            NoteTrigger(sender);
            node_->OnElectionTrigger(sender);
        }
        CheckAnswers();
        watch_ = outer;
    }

    std::array<std::int32_t, 3> Counters() const {
        return {node_->TickCount(), node_->LastHeartbeatTick(), node_->CandidateTickCount()};
    }

    void CheckState() {
        const NodeState state = node_->State();
        FUZZ_CHECK(state == NodeState::Slave || state == NodeState::Candidate || state == NodeState::Master);
        FUZZ_CHECK(!view_.ShowPending() && view_.Shown() == election::StateName(state));
        FUZZ_CHECK(node_->TickCount() >= 0 && node_->TickCount() < election::kTickCountRange);
        FUZZ_CHECK(node_->LastHeartbeatTick() >= 0 && node_->LastHeartbeatTick() < election::kTickCountRange);
        FUZZ_CHECK(node_->CandidateTickCount() >= 0);
        if (state == NodeState::Candidate) FUZZ_CHECK(node_->CandidateTickCount() < election::kCandidateWaitTicks);
    }

    FuzzInput& input_;
    std::uint16_t port_;
    const ::test::FakeLocalHost localHost_{fuzz::kLoopback};
    CheckingView view_;
    election::ElectionTransport* transport_ = nullptr;
    std::unique_ptr<election::ElectionNode> node_;
    std::deque<Datagram> queue_;
    int nesting_ = 0;
    int readsInPoll_ = 0;
    bool lastReadFoundNothing_ = false;
    struct Quiet {
        std::size_t lines;
        NodeState state;
        std::array<std::int32_t, 3> counters;
    };
    std::optional<Quiet> quietSince_;
    PollWatch watch_;
};

election::ReceiveResult CheckingChannel::ReceiveOne() { return run_.CheckedReceive(*inner_); }

void CheckingView::AddEventLine(std::string_view text) {
    lines.emplace_back(text);
    if (text.starts_with(election::kStateChangePrefix)) {
        const std::string_view change = text.substr(election::kStateChangePrefix.size());
        const std::size_t arrow = change.find(election::kStateChangeArrow);
        FUZZ_CHECK(arrow != std::string_view::npos);
        FUZZ_CHECK(change.substr(0, arrow) == shown_);
        const std::string_view to = change.substr(arrow + election::kStateChangeArrow.size());
        FUZZ_CHECK(to == "Slave" || to == "Candidate" || to == "Master");
        FUZZ_CHECK(to != shown_);
        pendingShow_ = std::string(to);
    } else if (text == election::kHeartbeatSentLine || text == election::kTriggerSentLine) {
        run_.OnOwnSend(text);
    } else if (text == election::kLocalWonLine) {
        run_.OnLocalWon();
    }
}

void CheckingView::ReportError(std::string_view text) {
    if (text == election::kBindFailedText) return;  // the run is skipped: Ready() is false
    FUZZ_CHECK(text == election::kSendFailedText);
    FUZZ_CHECK(!reportOpen_);
    reportOpen_ = true;
    run_.WhileReportOpen();
    reportOpen_ = false;
}

// A loopback port for the node's receiver, below the ephemeral range so that no socket another
// process binds to port 0 can take it, and apart for each process, so parallel fuzzing jobs in one
// namespace do not meet. Should it be taken all the same, the run is skipped.
std::uint16_t ElectionPortForRuns() {
    static const auto port = static_cast<std::uint16_t>(20000 + ::getpid() % 10000);
    return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint16_t port = ElectionPortForRuns();
    if (port == 0) return 0;
    FuzzInput input(data, size);
    const bool senderOpen = input.Byte() % 4 != 0;
    Run run(input, port, senderOpen);
    if (!run.Ready()) return 0;
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) run.Step();
    run.Finish();
    return 0;
}
