#pragma once
// A discrete-event model of one broadcast LAN carrying election datagrams between real
// ElectionNodes: a simulated clock, per-receiver delivery delay with jitter, random loss, and per
// node the kernel's bounded receive queue (the socket buffer, 256 small datagrams) that drops
// what does not fit. A shipped node takes what arrives off that queue when its readiness handler
// runs, a little after each arrival, into its own bounded queue, and handles all of it at its
// 100 ms receive poll, as the real window and the headless loop do. Nodes may instead run the
// build before that change (no own queue: a poll reads up to 32 datagrams off the kernel's queue)
// or the transition table before one answer per poll (PreviousRowsNode, an answer per datagram),
// all of them or, for the latter, a random half. Besides totals it keeps the most datagrams sent
// in any 1 s by the group and by one node, the deepest queues, and how many candidacies the
// nodes began.
//
// Hosts are numbered from 10.0.0.1 upwards, as on one /21 (10.0.0.255 and 10.0.1.0 included),
// and the nodes are indexed by identity value: node 0 is the lightest, the last node the
// highest, for any number of nodes.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "bench/election_sim/PreviousRowsNode.h"
#include "election/node/ElectionNode.h"

namespace sim {

// How the nodes' programs are started: all within a window in random order, or one after the
// other at a fixed step from the highest identity down or from the lowest up.
enum class StartOrder { Random, HighestFirst, LowestFirst };

// What the nodes run: the shipped node; the transition table before one answer per poll (all
// nodes, or a random half of them); the build before the node had its own receive queue.
enum class RowSet { New, Previous, Mixed, PreviousBuild };

struct LanConfig {
    int nodes = 3;
    double lossRate = 0.0;            // chance that one receiver misses one datagram
    std::int64_t delayUs = 200;       // base delivery delay
    std::int64_t jitterUs = 2000;     // plus a uniform 0..jitter
    std::size_t queueCapacity = 256;  // datagrams a node's socket buffer (the kernel's queue) holds
    // A shipped node's readiness handler runs within this long (uniform) after a datagram arrives.
    std::int64_t wakeUs = 2000;
    StartOrder startOrder = StartOrder::Random;
    std::int64_t startSpreadUs = 5'000'000;  // Random: nodes start at a random offset in 0..spread
    std::int64_t startStepUs = 1'500'000;    // HighestFirst, LowestFirst: the gap between two starts
    std::uint32_t seed = 1;
    RowSet rows = RowSet::New;
    // When set, the highest node is left out of the start order and starts at this time.
    std::int64_t laterHighestStartUs = -1;
    // When set, the LAN is split in two until this time: nodes of even and of odd index do not
    // hear each other.
    std::int64_t splitUntilUs = -1;
    int traceNode = -1;  // prints that node's event lines with their simulated time
};

struct LanCounters {
    std::uint64_t sent = 0;
    std::uint64_t delivered = 0;
    std::uint64_t lost = 0;
    std::uint64_t droppedQueueFull = 0;  // by the kernel's queue and the node's own together
    std::uint64_t droppedOwnQueue = 0;   // of those, by the node's own queue
    std::size_t deepestKernelQueue = 0;  // most datagrams any node's kernel queue held
    std::size_t deepestOwnQueue = 0;     // most datagrams any node's own queue held
    std::uint64_t candidacies = 0;       // Slave -> Candidate, at a tick or otherwise
    std::size_t groupPeakPerSecond = 0;  // most datagrams the group sent in any 1 s
    std::size_t nodePeakPerSecond = 0;   // most datagrams one node sent in any 1 s
    std::uint64_t mostCandidaciesOfOneNode = 0;
};

class SimulatedLan {
public:
    explicit SimulatedLan(const LanConfig& config);
    ~SimulatedLan();

    // Runs every event up to `untilUs` of simulated time.
    void RunUntil(std::int64_t untilUs);
    std::int64_t Now() const { return now_; }

    // Ends a node as if its program were closed: it sends and hears nothing more.
    void Stop(int node);
    bool IsRunning(int node) const;
    election::NodeState StateOf(int node) const;
    int MasterCount() const;
    shell::Ipv4Address AddressOf(int node) const;
    // The running node with the highest identity value.
    int HighestRunning() const;
    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    // When the last node of the start order starts (a later highest node not counted).
    std::int64_t LastStartUs() const { return lastStartUs_; }
    bool RunsPreviousRows(int node) const;

    const LanCounters& Counters() const { return counters_; }
    const LanConfig& Config() const { return config_; }

    // Called after every event that changed some node's state.
    void SetStateObserver(std::function<void(std::int64_t nowUs)> observer) { observer_ = std::move(observer); }

    struct NodeSlot;

    // Used by the nodes' channels and views.
    void Broadcast(int from, election::ElectionMessageType type);
    void ScheduleTimer(int node, int timerId, int periodMs);
    // The state a node shows; a change is counted, Slave to Candidate as a candidacy.
    void NoteState(NodeSlot& slot, election::NodeState state);
    // A shipped node took its kernel queue: `dropped` datagrams found its own queue full, which
    // then held `depth`.
    void NoteTaken(std::size_t dropped, std::size_t depth);

private:
    struct Event {
        std::int64_t at;
        std::uint64_t sequence;
        int kind;  // 0 timer, 1 delivery, 2 poll, 3 readiness
        int node;
        int timerId;
        std::uint64_t generation;
        election::ElectionMessageType type;
        int from;
        bool operator>(const Event& other) const { return at != other.at ? at > other.at : sequence > other.sequence; }
    };

    void Push(Event event);
    void Deliver(const Event& event);
    void SchedulePoll(int node);
    void ScheduleWake(int node);
    // Adds a send at now to a sliding 1 s window and returns how many sends it holds.
    std::size_t CountInLastSecond(std::deque<std::int64_t>& window);

    LanConfig config_;
    std::mt19937_64 random_;
    // The readiness latencies draw apart, so that every node kind sees the same starts and losses.
    std::mt19937_64 wakeRandom_;
    std::int64_t now_ = 0;
    std::uint64_t sequence_ = 0;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;
    // Views are declared first so that they outlive the nodes that refer to them.
    std::vector<std::unique_ptr<election::ElectionView>> views_;
    std::vector<std::unique_ptr<NodeSlot>> nodes_;
    LanCounters counters_;
    std::deque<std::int64_t> groupSends_;  // send times within the last second
    bool stateChanged_ = false;
    std::int64_t lastStartUs_ = 0;
    std::function<void(std::int64_t)> observer_;
};

}  // namespace sim
