/*
 * Runs election nodes against a simulated clock by popping events in time order, with ties broken
 * by the order in which they were queued. A send becomes one delivery event for each receiver that
 * hears it. The delivery fills that receiver's kernel queue and schedules a wake or a poll, and
 * the node then reads through its SimChannel and may send again. SimView passes the state a node
 * shows back to the LAN, which counts masters and candidacies from it. Events run one at a time
 * inside RunUntil and the generators are seeded from the config, so a run can be repeated.
 */
#include "bench/election_sim/SimulatedLan.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "election/node/ElectionChannel.h"
#include "election/node/EventLines.h"
#include "election/node/NodeIdentity.h"
#include "election/node/ReceiveQueue.h"

namespace sim {

using election::ElectionMessageType;
using election::NodeState;

// Exactly one of `node` and `previous` is set by the constructor and stays set. The views and
// channels keep references to their slot, so slots live behind unique_ptr and never move.
struct SimulatedLan::NodeSlot {
    shell::Ipv4Address address;
    std::unique_ptr<election::ElectionNode> node;
    std::unique_ptr<PreviousRowsNode> previous;  // instead of `node`, on the previous rows
    bool previousBuild = false;                  // `node` as the build before its own queue
    // Type and sender index: the kernel's queue, and the node's own.
    std::deque<std::pair<ElectionMessageType, int>> queue;
    std::deque<std::pair<ElectionMessageType, int>> own;
    // Reset by TakeWaiting at the start of a poll; ReceiveOne compares it with the read limit of
    // the previous build.
    int readsThisPoll = 0;
    // Datagrams the own queue refused since the node last asked through TakeDroppedCount.
    std::uint32_t droppedUntaken = 0;
    bool running = false;
    bool pollScheduled = false;
    bool wakeScheduled = false;
    // Offset of this node's poll grid within the period, taken from the moment it starts its
    // receive timer, so nodes started at different times poll at different moments.
    std::int64_t pollPhaseUs = 0;
    // Indexed by timer id, so ids must stay within 0..2. A queued tick counts only while its
    // generation equals the one here.
    std::uint64_t timerGeneration[3] = {0, 0, 0};
    NodeState state = NodeState::Slave;
    std::deque<std::int64_t> sends;  // this node's send times within the last second
    std::uint64_t candidacies = 0;
};

namespace {

constexpr std::int64_t kPollPeriodUs = election::kReceivePeriodMs * 1000;
constexpr std::int64_t kRateWindowUs = 1'000'000;
// The build before the node's own queue read at most this many datagrams per poll.
constexpr int kPreviousBuildReadsPerPoll = 32;

// The node's view: nothing is shown; state changes are tracked for the measurements.
class SimView final : public election::ElectionView {
public:
    SimView(SimulatedLan& lan, SimulatedLan::NodeSlot& slot, int index) : lan_(lan), slot_(slot), index_(index) {}
    void AddEventLine(std::string_view text) override {
        // The default traceNode of -1 matches no index, so nothing is printed.
        if (lan_.Config().traceNode == index_) {
            std::printf("%10.3f s  node %d  %.*s\n", static_cast<double>(lan_.Now()) / 1e6, index_,
                        static_cast<int>(text.size()), text.data());
        }
    }
    // The state is recovered from the displayed text. Any text other than the two compared here
    // counts as Slave, so these strings must stay equal to what the node shows.
    void ShowState(std::string_view text) override {
        const NodeState state = text == "Master"      ? NodeState::Master
                                : text == "Candidate" ? NodeState::Candidate
                                                      : NodeState::Slave;
        lan_.NoteState(slot_, state);
    }
    void ReportError(std::string_view) override {}
    void StartTimer(int timerId, int periodMs) override { lan_.ScheduleTimer(index_, timerId, periodMs); }
    // The simulated channel knows its address without a lookup.
    void ShowLookupFailure(std::string_view, std::string_view) override {}
    void RequestCancel() override {}

private:
    SimulatedLan& lan_;
    SimulatedLan::NodeSlot& slot_;
    int index_;
};

class SimChannel final : public election::ElectionChannel {
public:
    // `all` is the LAN's own vector, already complete when the first channel is made; ReceiveOne
    // uses it to turn a sender index into an address.
    SimChannel(SimulatedLan& lan, SimulatedLan::NodeSlot& slot, int index,
               const std::vector<std::unique_ptr<SimulatedLan::NodeSlot>>& all)
        : lan_(lan), slot_(slot), index_(index), all_(all) {}
    bool OpenSender() override { return true; }
    bool OpenReceiver() override { return true; }
    void SendElectionMessage(ElectionMessageType type) override { lan_.Broadcast(index_, type); }
    // The poll begins here; a shipped node empties the kernel's queue into its own.
    void TakeWaiting() override {
        slot_.readsThisPoll = 0;
        if (slot_.previousBuild || slot_.previous) return;
        std::size_t dropped = 0;
        for (; !slot_.queue.empty(); slot_.queue.pop_front()) {
            // A full own queue does not stop the loop: the rest of the kernel queue is still
            // emptied and counted as dropped, so the oldest datagrams are kept and the newest are
            // lost.
            if (slot_.own.size() >= election::kReceiveQueueCapacity) {
                ++dropped;
                continue;
            }
            slot_.own.push_back(slot_.queue.front());
        }
        slot_.droppedUntaken += static_cast<std::uint32_t>(dropped);
        lan_.NoteTaken(dropped, slot_.own.size());
    }
    election::ReceiveResult ReceiveOne() override {
        const bool fromKernel = slot_.previousBuild || slot_.previous;
        // An empty result ends the poll's reading. What is left stays in the kernel queue, and
        // RunUntil schedules another poll for it.
        if (slot_.previousBuild && slot_.readsThisPoll >= kPreviousBuildReadsPerPoll) return {};
        auto& queue = fromKernel ? slot_.queue : slot_.own;
        if (queue.empty()) return {};
        ++slot_.readsThisPoll;
        const auto [type, from] = queue.front();
        queue.pop_front();
        // Broadcast also delivers to the sender, so a node's own datagram takes queue space and
        // one read before it is discarded here.
        if (from == index_) return {true, std::nullopt};  // "Ignore message from self"
        return {true, election::ReceivedElectionMessage{type, all_[static_cast<std::size_t>(from)]->address}};
    }
    std::uint32_t TakeDroppedCount() override { return std::exchange(slot_.droppedUntaken, 0); }
    // There is no descriptor to wait on; readiness comes from the events that ScheduleWake queues.
    int ReceiveDescriptor() const override { return -1; }
    void Close() override {}
    shell::Ipv4Address OwnAddress() const override { return slot_.address; }

private:
    SimulatedLan& lan_;
    SimulatedLan::NodeSlot& slot_;
    int index_;
    const std::vector<std::unique_ptr<SimulatedLan::NodeSlot>>& all_;
};

}  // namespace

// The order matters: addresses are sorted first, then all slots are made, then views and channels
// that refer to them, and last a start event per node.
SimulatedLan::SimulatedLan(const LanConfig& config)
    : config_(config), random_(config.seed), wakeRandom_(config.seed ^ 0x5851f42d4c957f2dULL) {
    std::uniform_int_distribution<std::int64_t> start(0, config.startSpreadUs);
    // Drawn apart from the LAN's randomness, so every row set sees the same starts and losses.
    std::vector<bool> previousRows(static_cast<std::size_t>(config.nodes), config.rows == RowSet::Previous);
    if (config.rows == RowSet::Mixed) {
        std::vector<int> order(static_cast<std::size_t>(config.nodes));
        for (int i = 0; i < config.nodes; ++i) order[static_cast<std::size_t>(i)] = i;
        std::mt19937_64 pick(config.seed ^ 0x9e3779b97f4a7c15ULL);
        std::shuffle(order.begin(), order.end(), pick);
        // The half rounds down: of 5 nodes, 2 run the previous rows.
        for (int i = 0; i < config.nodes / 2; ++i)
            previousRows[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = true;
    }
    const int ordered = config.laterHighestStartUs >= 0 ? config.nodes - 1 : config.nodes;
    // Host h is 10.0.0.0 + h; sorted by identity value, so that the index is the weight's rank.
    std::vector<shell::Ipv4Address> hosts;
    for (int host = 1; host <= config.nodes; ++host) {
        // The host number is spread over the lower three bytes: host 300 gives 0, 1, 44.
        hosts.push_back(shell::Ipv4Address{{10, static_cast<std::uint8_t>(host >> 16),
                                            static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)}});
    }
    std::sort(hosts.begin(), hosts.end(),
              [](const shell::Ipv4Address& a, const shell::Ipv4Address& b) { return election::Outweighs(b, a); });
    for (const shell::Ipv4Address& address : hosts) {
        auto slot = std::make_unique<NodeSlot>();
        slot->address = address;
        nodes_.push_back(std::move(slot));
    }
    for (int i = 0; i < config.nodes; ++i) {
        NodeSlot& slot = *nodes_[static_cast<std::size_t>(i)];
        views_.push_back(std::make_unique<SimView>(*this, slot, i));
        auto channel = std::make_unique<SimChannel>(*this, slot, i, nodes_);
        if (previousRows[static_cast<std::size_t>(i)]) {
            slot.previous = std::make_unique<PreviousRowsNode>(std::move(channel), *views_.back());
            slot.previous->OpenTransport();
        } else {
            slot.previousBuild = config.rows == RowSet::PreviousBuild;
            slot.node = std::make_unique<election::ElectionNode>(std::move(channel), *views_.back());
            slot.node->OpenTransport();
        }
        std::int64_t at = 0;
        switch (config.startOrder) {
            // The draw is made even for a later highest node, whose time is replaced below.
            case StartOrder::Random: at = start(random_); break;
            // With 5 nodes and a 1.5 s step, node 4 starts at 0 and node 0 at 6 s. If the highest
            // is held back, `ordered` is 4 and node 3 starts at 0.
            case StartOrder::HighestFirst: at = static_cast<std::int64_t>(ordered - 1 - i) * config.startStepUs; break;
            case StartOrder::LowestFirst: at = static_cast<std::int64_t>(i) * config.startStepUs; break;
        }
        if (i >= ordered) {
            at = config.laterHighestStartUs;
        } else {
            lastStartUs_ = std::max(lastStartUs_, at);
        }
        // Kind 0 with timer id 0 means "start the program"; RunUntil does not check its
        // generation.
        Event begin{at, sequence_++, 0, i, 0, 0, ElectionMessageType::MasterHeartbeatMessage, -1};
        Push(begin);
    }
}

// Defined here because destroying the slots needs the complete NodeSlot, which the header only
// declares.
SimulatedLan::~SimulatedLan() = default;

void SimulatedLan::Push(Event event) { events_.push(event); }

void SimulatedLan::ScheduleTimer(int node, int timerId, int periodMs) {
    NodeSlot& slot = *nodes_[static_cast<std::size_t>(node)];
    if (timerId == election::kReceiveTimerId) {
        // Polls are modelled lazily: one is scheduled on the node's 100 ms grid only when a
        // datagram waits, which gives the same behaviour as an idle poll every 100 ms.
        slot.pollPhaseUs = now_ % kPollPeriodUs;
        return;
    }
    // Starting a timer again raises the generation, so a tick still queued from the earlier start
    // is ignored when it comes up.
    const std::uint64_t generation = ++slot.timerGeneration[timerId];
    Push(Event{now_ + periodMs * 1000LL, sequence_++, 0, node, timerId, generation,
               ElectionMessageType::MasterHeartbeatMessage, -1});
}

void SimulatedLan::SchedulePoll(int node) {
    NodeSlot& slot = *nodes_[static_cast<std::size_t>(node)];
    if (slot.pollScheduled) return;
    const std::int64_t sinceGrid = (now_ - slot.pollPhaseUs) % kPollPeriodUs;
    // Always later than now: on a grid point the poll is a full period away. With a 100 ms period,
    // phase 30 ms and now 250 ms, 20 ms have passed since the grid point, so the poll comes at 330
    // ms.
    const std::int64_t next = now_ + (kPollPeriodUs - (sinceGrid < 0 ? sinceGrid + kPollPeriodUs : sinceGrid));
    slot.pollScheduled = true;
    Push(Event{next, sequence_++, 2, node, 0, 0, ElectionMessageType::MasterHeartbeatMessage, -1});
}

void SimulatedLan::ScheduleWake(int node) {
    NodeSlot& slot = *nodes_[static_cast<std::size_t>(node)];
    // One pending wake serves every datagram that arrives before it runs.
    if (slot.wakeScheduled) return;
    slot.wakeScheduled = true;
    std::uniform_int_distribution<std::int64_t> latency(0, config_.wakeUs);
    Push(Event{now_ + latency(wakeRandom_), sequence_++, 3, node, 0, 0, ElectionMessageType::MasterHeartbeatMessage,
               -1});
}

void SimulatedLan::NoteTaken(std::size_t dropped, std::size_t depth) {
    counters_.droppedQueueFull += dropped;
    counters_.droppedOwnQueue += dropped;
    counters_.deepestOwnQueue = std::max(counters_.deepestOwnQueue, depth);
}

void SimulatedLan::NoteState(NodeSlot& slot, NodeState state) {
    // Showing the same state again is no change, so it neither counts a candidacy nor calls the
    // observer.
    if (state == slot.state) return;
    if (slot.state == NodeState::Slave && state == NodeState::Candidate) {
        ++slot.candidacies;
        ++counters_.candidacies;
        counters_.mostCandidaciesOfOneNode = std::max(counters_.mostCandidaciesOfOneNode, slot.candidacies);
    }
    slot.state = state;
    stateChanged_ = true;
}

// The window excludes a send exactly 1 s old: one at 0 is gone when the next comes at 1,000,000
// us.
std::size_t SimulatedLan::CountInLastSecond(std::deque<std::int64_t>& window) {
    while (!window.empty() && window.front() <= now_ - kRateWindowUs) window.pop_front();
    window.push_back(now_);
    return window.size();
}

// One call counts as one datagram sent, however many nodes receive it; delivered and lost are
// counted per receiver.
void SimulatedLan::Broadcast(int from, ElectionMessageType type) {
    ++counters_.sent;
    counters_.groupPeakPerSecond = std::max(counters_.groupPeakPerSecond, CountInLastSecond(groupSends_));
    counters_.nodePeakPerSecond =
        std::max(counters_.nodePeakPerSecond, CountInLastSecond(nodes_[static_cast<std::size_t>(from)]->sends));
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<std::int64_t> jitter(0, config_.jitterUs);
    for (int to = 0; to < NodeCount(); ++to) {
        if (!nodes_[static_cast<std::size_t>(to)]->running) continue;
        // The remainder may be negative, as -3 % 2 is -1, so the test is against 0 and not 1. A
        // node still hears itself during the split.
        if (now_ < config_.splitUntilUs && (to - from) % 2 != 0) continue;
        // The draw lies in [0, 1), so a loss rate of 0 loses nothing.
        if (chance(random_) < config_.lossRate) {
            ++counters_.lost;
            continue;
        }
        // Jitter is drawn per receiver and datagram, so two sends close together can arrive in
        // reverse order.
        Push(Event{now_ + config_.delayUs + jitter(random_), sequence_++, 1, to, 0, 0, type, from});
    }
}

void SimulatedLan::Deliver(const Event& event) {
    NodeSlot& slot = *nodes_[static_cast<std::size_t>(event.node)];
    // A datagram that reaches a stopped node is counted neither as delivered nor as dropped.
    if (!slot.running) return;
    if (slot.queue.size() >= config_.queueCapacity) {
        ++counters_.droppedQueueFull;
        return;
    }
    ++counters_.delivered;
    slot.queue.emplace_back(event.type, event.from);
    counters_.deepestKernelQueue = std::max(counters_.deepestKernelQueue, slot.queue.size());
    if (slot.node && !slot.previousBuild) {
        ScheduleWake(event.node);
    } else {
        SchedulePoll(event.node);
    }
}

// Events at exactly untilUs still run, and the clock then rests at untilUs even if the last event
// came earlier.
void SimulatedLan::RunUntil(std::int64_t untilUs) {
    while (!events_.empty() && events_.top().at <= untilUs) {
        // Copied before the pop, which would invalidate a reference to the top.
        const Event event = events_.top();
        events_.pop();
        now_ = event.at;
        NodeSlot& slot = *nodes_[static_cast<std::size_t>(event.node)];
        stateChanged_ = false;
        switch (event.kind) {
            case 0:
                if (event.timerId == 0) {
                    slot.running = true;
                    if (slot.node)
                        slot.node->Start();
                    else
                        slot.previous->Start();
                } else if (slot.running && event.generation == slot.timerGeneration[event.timerId]) {
                    // The next tick is queued before the handler runs, so a handler that restarts
                    // this timer also cancels this tick. Once a node is stopped, no further tick
                    // is queued.
                    Push(Event{now_ + election::kElectionPeriodMs * 1000LL, sequence_++, 0, event.node, event.timerId,
                               event.generation, ElectionMessageType::MasterHeartbeatMessage, -1});
                    if (slot.node)
                        slot.node->OnTimer(event.timerId);
                    else
                        slot.previous->OnTimer(event.timerId);
                }
                break;
            case 1: Deliver(event); break;
            case 2:
                // Cleared before the node runs, or the SchedulePoll below would return without
                // queuing anything.
                slot.pollScheduled = false;
                if (slot.running) {
                    if (slot.node)
                        slot.node->OnTimer(election::kReceiveTimerId);
                    else
                        slot.previous->OnTimer(election::kReceiveTimerId);
                    // With 80 datagrams waiting and 32 read per poll, the backlog takes three
                    // polls: 32, 32 and 16.
                    if (!slot.queue.empty() || !slot.own.empty()) SchedulePoll(event.node);
                }
                break;
            case 3:
                slot.wakeScheduled = false;
                if (slot.running) {
                    // Wakes are scheduled only for nodes on the shipped build, so `node` is set
                    // here. What lands in the own queue waits for the next poll on the grid.
                    slot.node->OnReceiverReadable();
                    if (!slot.own.empty()) SchedulePoll(event.node);
                }
                break;
        }
        // Called once per event, after the node's handler has returned, so the observer sees the
        // finished state.
        if (stateChanged_ && observer_) observer_(now_);
    }
    now_ = untilUs;
}

// Events already queued for the node remain and are skipped by the running checks. The observer is
// called directly, since this change does not pass through NoteState.
void SimulatedLan::Stop(int node) {
    NodeSlot& slot = *nodes_[static_cast<std::size_t>(node)];
    slot.running = false;
    slot.queue.clear();
    slot.own.clear();
    slot.state = NodeState::Slave;
    if (observer_) observer_(now_);
}

// False for nodes on the previous build, which run an ElectionNode.
bool SimulatedLan::RunsPreviousRows(int node) const {
    return nodes_[static_cast<std::size_t>(node)]->previous != nullptr;
}

shell::Ipv4Address SimulatedLan::AddressOf(int node) const { return nodes_[static_cast<std::size_t>(node)]->address; }

bool SimulatedLan::IsRunning(int node) const { return nodes_[static_cast<std::size_t>(node)]->running; }

NodeState SimulatedLan::StateOf(int node) const { return nodes_[static_cast<std::size_t>(node)]->state; }

int SimulatedLan::MasterCount() const {
    int count = 0;
    for (const auto& slot : nodes_) count += slot->running && slot->state == NodeState::Master ? 1 : 0;
    return count;
}

// Returns -1 when no node runs, which must not be passed on as an index.
int SimulatedLan::HighestRunning() const {
    int best = -1;
    for (int i = 0; i < NodeCount(); ++i) {
        if (!nodes_[static_cast<std::size_t>(i)]->running) continue;
        if (best < 0 || election::Outweighs(nodes_[static_cast<std::size_t>(i)]->address,
                                            nodes_[static_cast<std::size_t>(best)]->address)) {
            best = i;
        }
    }
    return best;
}

}  // namespace sim
