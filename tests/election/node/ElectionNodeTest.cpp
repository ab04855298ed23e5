// The Bully state machine over a scripted transport and a recording view.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FakeElection.h"
#include "election/node/ElectionNode.h"

namespace election {
namespace {

using test::FakeTransport;
using test::FakeView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 10.0.0.9 outweighs 11.0.0.8 (fourth octet first) although it is lower in dotted order.
constexpr shell::Ipv4Address kHeavy{{10, 0, 0, 9}};
constexpr shell::Ipv4Address kLight{{11, 0, 0, 8}};

// One node with its fakes, driven by hand: no timer runs and no socket is open, so a test decides
// when a tick or a poll happens. A new fixture has not been started; tests that need the start-up
// call Start themselves, the others begin from the node's initial counters or set them with
// SetCounters.
struct NodeFixture {
    explicit NodeFixture(shell::Ipv4Address own) {
        auto fake = std::make_unique<FakeTransport>(view, own);
        // The plain pointer is taken before the move, because the unique_ptr is null afterwards.
        // The node owns the transport from then on, so this pointer is good only as long as the
        // node lives.
        transport = fake.get();
        node = std::make_unique<ElectionNode>(std::move(fake), view);
    }
    // Queues one datagram and polls at once, so each call is a poll of its own and can bring an
    // answer of its own. To test several datagrams in one poll, queue them on the transport first
    // and call OnTimer once.
    void Heartbeat(shell::Ipv4Address from) {
        transport->Queue(ElectionMessageType::MasterHeartbeatMessage, from);
        node->OnTimer(kReceiveTimerId);
    }
    void Trigger(shell::Ipv4Address from) {
        transport->Queue(ElectionMessageType::ElectionTriggerMessage, from);
        node->OnTimer(kReceiveTimerId);
    }
    // Fires the election timer count times in a row with no poll between the ticks, so a datagram
    // queued beforehand stays unread.
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) node->OnTimer(kElectionTimerId);
    }

    // The view is declared before the node, so it is destroyed after it: the node and the
    // transport both hold on to this view and must not outlive it.
    FakeView view;
    FakeTransport* transport = nullptr;
    std::unique_ptr<ElectionNode> node;
};

// --- The transition table: one row per line of it. ---------------------------------------------

enum class Event { Tick, Heartbeat, Trigger };

// The three numbers the state machine counts with, written in the rows as {tick, lastHeartbeat,
// candidateTicks}. The Slave's timeout is the distance from lastHeartbeat to tick; the Candidate's
// wait is candidateTicks alone. Leaving a candidacy does not clear candidateTicks, it is zeroed
// when the next one begins, so rows that end as Slave still expect the old value.
struct Counters {
    std::int32_t tick;
    std::int32_t lastHeartbeat;
    std::int32_t candidateTicks;
};

// One event applied to one prepared state, with everything it may change. The name also becomes
// the last part of the test's name, so it must be unique among the rows and made of letters and
// digits. For a Tick there is no sender, and ownOutweighsSender then only chooses the node's own
// address.
struct TransitionRow {
    const char* name;
    NodeState state;
    Counters before;
    Event event;
    bool ownOutweighsSender;
    std::vector<std::string> lines;
    NodeState next;
    Counters after;
};

// GoogleTest finds this overload through the row's namespace and uses it in failure messages and
// test lists; without it the row would be shown as raw bytes.
void PrintTo(const TransitionRow& row, std::ostream* os) { *os << row.name; }

class TransitionTable : public ::testing::TestWithParam<TransitionRow> {};

TEST_P(TransitionTable, LinesAndNextState) {
    const TransitionRow& row = GetParam();
    const shell::Ipv4Address own = row.ownOutweighsSender ? kHeavy : kLight;
    const shell::Ipv4Address sender = row.ownOutweighsSender ? kLight : kHeavy;
    NodeFixture f(own);
    // Puts the node straight into the row's state without showing it in the view; that is why the
    // check of shownStates below sees only what the event itself caused.
    f.node->SetCounters(row.state, row.before.tick, row.before.lastHeartbeat, row.before.candidateTicks);

    switch (row.event) {
        case Event::Tick: f.Ticks(1); break;
        case Event::Heartbeat: f.Heartbeat(sender); break;
        case Event::Trigger: f.Trigger(sender); break;
    }

    // The whole list is compared, so an extra line, a missing one or a changed order fails the
    // row, and a row with {} demands silence.
    EXPECT_EQ(f.view.lines, row.lines);
    EXPECT_EQ(f.node->State(), row.next);
    EXPECT_EQ(f.node->TickCount(), row.after.tick);
    EXPECT_EQ(f.node->LastHeartbeatTick(), row.after.lastHeartbeat);
    EXPECT_EQ(f.node->CandidateTickCount(), row.after.candidateTicks);
    // The state box follows every change of state and is left alone otherwise.
    if (row.next != row.state) {
        EXPECT_THAT(f.view.shownStates, ElementsAre(std::string(StateName(row.next))));
    } else {
        EXPECT_THAT(f.view.shownStates, IsEmpty());
    }
}

// Names for the two values of ownOutweighsSender, so that a row tells which side is heavier
// instead of a bare true or false.
constexpr bool kOwnHigher = true;
constexpr bool kSenderHigher = false;
using enum NodeState;

// A Slave stands once tick minus lastHeartbeat is at least 3: from {2, 0, 5} the tick gives 3 - 0
// = 3, and the stale 5 becomes 0. From {40, 10, 0} it is 31, so a timeout already passed counts
// too. A Candidate at 2 reaches 3 and is Master, with a heartbeat at once. The Master's tick goes
// from 999 to 0. Slave and Candidate accept a heartbeat from either side; only a Master compares
// weights, and when it stays Master its lastHeartbeat stays at 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransitionTable,
    ::testing::Values(
        TransitionRow{"SlaveTickBelowTimeout", Slave, {1, 0, 0}, Event::Tick, kOwnHigher, {}, Slave, {2, 0, 0}},
        TransitionRow{"SlaveTickReachesTimeout",
                      Slave,
                      {2, 0, 5},
                      Event::Tick,
                      kOwnHigher,
                      {"StateChange Slave -> Candidate", "ElectionTriggerMessage sent"},
                      Candidate,
                      {3, 0, 0}},
        TransitionRow{"SlaveTickPastTimeout",
                      Slave,
                      {40, 10, 0},
                      Event::Tick,
                      kSenderHigher,
                      {"StateChange Slave -> Candidate", "ElectionTriggerMessage sent"},
                      Candidate,
                      {41, 10, 0}},
        TransitionRow{
            "CandidateTickBelowWait", Candidate, {5, 0, 1}, Event::Tick, kOwnHigher, {}, Candidate, {6, 0, 2}},
        TransitionRow{"CandidateTickReachesWait",
                      Candidate,
                      {5, 0, 2},
                      Event::Tick,
                      kOwnHigher,
                      {"StateChange Candidate -> Master", "MasterHeartbeatMessage sent"},
                      Master,
                      {6, 0, 3}},
        TransitionRow{"MasterTick",
                      Master,
                      {999, 0, 3},
                      Event::Tick,
                      kOwnHigher,
                      {"MasterHeartbeatMessage sent"},
                      Master,
                      {0, 0, 3}},
        TransitionRow{"SlaveHeartbeatFromLower",
                      Slave,
                      {7, 2, 0},
                      Event::Heartbeat,
                      kOwnHigher,
                      {"MasterHeartbeatMessage received", "S recd M_Heartbeat"},
                      Slave,
                      {7, 7, 0}},
        TransitionRow{"SlaveHeartbeatFromHigher",
                      Slave,
                      {7, 2, 0},
                      Event::Heartbeat,
                      kSenderHigher,
                      {"MasterHeartbeatMessage received", "S recd M_Heartbeat"},
                      Slave,
                      {7, 7, 0}},
        TransitionRow{"CandidateHeartbeatFromLower",
                      Candidate,
                      {7, 2, 1},
                      Event::Heartbeat,
                      kOwnHigher,
                      {"MasterHeartbeatMessage received", "C recd M_Heartbeat", "StateChange Candidate -> Slave"},
                      Slave,
                      {7, 7, 1}},
        TransitionRow{"CandidateHeartbeatFromHigher",
                      Candidate,
                      {7, 2, 1},
                      Event::Heartbeat,
                      kSenderHigher,
                      {"MasterHeartbeatMessage received", "C recd M_Heartbeat", "StateChange Candidate -> Slave"},
                      Slave,
                      {7, 7, 1}},
        TransitionRow{"MasterHeartbeatFromLower",
                      Master,
                      {7, 2, 3},
                      Event::Heartbeat,
                      kOwnHigher,
                      {"MasterHeartbeatMessage received", "M recd M_Heartbeat"},
                      Master,
                      {7, 2, 3}},
        TransitionRow{"MasterHeartbeatFromHigher",
                      Master,
                      {7, 2, 3},
                      Event::Heartbeat,
                      kSenderHigher,
                      {"MasterHeartbeatMessage received", "M recd M_Heartbeat", "StateChange Master -> Slave"},
                      Slave,
                      {7, 7, 3}},
        // A lower trigger leaves a Slave waiting for its own timeout: no candidacy, no send.
        TransitionRow{"SlaveTriggerFromLower",
                      Slave,
                      {7, 2, 4},
                      Event::Trigger,
                      kOwnHigher,
                      {"ElectionTriggerMessage received", "S recd Election"},
                      Slave,
                      {7, 2, 4}},
        // A higher node that campaigns is alive: the Slave restarts its heartbeat timeout.
        TransitionRow{"SlaveTriggerFromHigher",
                      Slave,
                      {7, 2, 0},
                      Event::Trigger,
                      kSenderHigher,
                      {"ElectionTriggerMessage received", "S recd Election"},
                      Slave,
                      {7, 7, 0}},
        // The Candidate answers, and its three-tick wait goes on where it was.
        TransitionRow{
            "CandidateTriggerFromLower",
            Candidate,
            {7, 2, 2},
            Event::Trigger,
            kOwnHigher,
            {"ElectionTriggerMessage received", "C recd Election", "ElectionTriggerMessage sent", "Local won"},
            Candidate,
            {7, 2, 2}},
        TransitionRow{"CandidateTriggerFromHigher",
                      Candidate,
                      {7, 2, 2},
                      Event::Trigger,
                      kSenderHigher,
                      {"ElectionTriggerMessage received", "C recd Election", "StateChange Candidate -> Slave"},
                      Slave,
                      {7, 7, 2}},
        TransitionRow{"MasterTriggerFromLower",
                      Master,
                      {7, 2, 3},
                      Event::Trigger,
                      kOwnHigher,
                      {"ElectionTriggerMessage received", "M recd Election", "MasterHeartbeatMessage sent"},
                      Master,
                      {7, 2, 3}},
        TransitionRow{"MasterTriggerFromHigher",
                      Master,
                      {7, 2, 3},
                      Event::Trigger,
                      kSenderHigher,
                      {"ElectionTriggerMessage received", "M recd Election", "MasterHeartbeatMessage sent"},
                      Master,
                      {7, 2, 3}}),
    [](const ::testing::TestParamInfo<TransitionRow>& info) { return std::string(info.param.name); });

// --- Start, timers and state names. --------------------------------------------------------------

TEST(ElectionNode, StartShowsSlaveStartsBothTimersThenAddsTheFirstLineAndSendsNothing) {
    // The timers are written here as literal numbers on purpose of the check: a changed id or
    // interval fails this test, while tests that go through kElectionTimerId and kReceiveTimerId
    // would follow the change unnoticed. The last line also shows that a node does not announce
    // itself; its first datagram comes with its candidacy.
    NodeFixture f(kHeavy);
    f.node->Start();
    EXPECT_THAT(f.view.shownStates, ElementsAre("Slave"));
    EXPECT_THAT(f.view.timers, ElementsAre(test::StartedTimer{1, 5000}, test::StartedTimer{2, 100}));
    EXPECT_THAT(f.view.lines, ElementsAre("Initialised (Slave state)"));
    EXPECT_THAT(f.transport->sent, IsEmpty());
}

TEST(ElectionNode, OpensSenderThenReceiverAndClosesThroughTheTransport) {
    NodeFixture f(kHeavy);
    f.node->OpenTransport();
    f.node->CloseTransport();
    // The exact list fixes both the order, sender before receiver, and that each call is made
    // once.
    EXPECT_THAT(f.transport->calls, ElementsAre("OpenSender", "OpenReceiver", "Close"));
}

// A failed endpoint neither stops the set-up nor the node: the receiver is still opened after a
// failed sender, nothing is added to the window, and the node starts and stands as usual.
TEST(ElectionNode, FailedEndpointsLeaveTheNodeRunningWithoutAWordOfItsOwn) {
    NodeFixture f(kHeavy);
    // The flags must be set before OpenTransport, which is where the endpoints are opened.
    f.transport->senderOpens = false;
    f.transport->receiverOpens = false;
    f.node->OpenTransport();
    EXPECT_THAT(f.transport->calls, ElementsAre("OpenSender", "OpenReceiver"));
    EXPECT_THAT(f.view.lines, IsEmpty());
    EXPECT_THAT(f.view.reports, IsEmpty());
    EXPECT_EQ(f.view.cancels, 0);
    f.node->Start();
    EXPECT_THAT(f.view.timers, ElementsAre(test::StartedTimer{1, 5000}, test::StartedTimer{2, 100}));
    // Ticks need no socket: the third one gives an elapsed 3 - 0 = 3, and the node becomes
    // Candidate although neither endpoint opened.
    f.Ticks(3);
    EXPECT_EQ(f.node->State(), NodeState::Candidate);
}

// The ids 0 and 3 lie directly on either side of the two real ones, 1 and 2. The queued trigger
// makes a wrongly started poll visible, since it must still be waiting at the end, and the tick
// count of 0 does the same for a wrongly started tick.
TEST(ElectionNode, UnknownTimerDoesNothing) {
    NodeFixture f(kHeavy);
    f.transport->Queue(ElectionMessageType::ElectionTriggerMessage, kLight);
    for (int id : {0, 3, -1}) f.node->OnTimer(id);
    EXPECT_THAT(f.view.lines, IsEmpty());
    EXPECT_EQ(f.node->TickCount(), 0);
    EXPECT_EQ(f.transport->incoming.size(), 1u);
}

TEST(ElectionNode, ReceivePollWithNothingWaitingReadsOnceAndDoesNothing) {
    NodeFixture f(kHeavy);
    f.node->OnTimer(kReceiveTimerId);
    // The one read is the read that finds the queue empty; it is what ends a poll, so a poll of n
    // datagrams makes n + 1 reads.
    EXPECT_EQ(f.transport->reads, 1);
    EXPECT_THAT(f.view.lines, IsEmpty());
    EXPECT_EQ(f.node->State(), NodeState::Slave);
}

// --- The receive poll reads everything that waits, up to its limit. ------------------------------

// --- A poll of several datagrams: each is handled in arrival order, one answer at the end. -------

enum class Waiting { LowerTrigger, HigherTrigger, LowerHeartbeat, HigherHeartbeat, NoMessage };

// Lines and sent are kept apart because they prove different things: lines gives the order of
// handling and answering, sent the number and type of answers. lastHeartbeatTick is 7 if something
// in the poll restarted the timeout and 2 if nothing did.
struct PollRow {
    const char* name;
    NodeState state;
    std::vector<Waiting> waiting;
    std::vector<std::string> lines;
    std::vector<ElectionMessageType> sent;
    NodeState next;
    std::int32_t lastHeartbeatTick;
};

void PrintTo(const PollRow& row, std::ostream* os) { *os << row.name; }

class SeveralDatagramsInOnePoll : public ::testing::TestWithParam<PollRow> {};

// The node is 10.0.0.9 at tick 7, last heartbeat at 2, two ticks into a candidacy if Candidate.
TEST_P(SeveralDatagramsInOnePoll, LinesInOrderAndAtMostOneAnswerAtTheEnd) {
    const PollRow& row = GetParam();
    constexpr shell::Ipv4Address kLower{{10, 0, 0, 4}};
    constexpr shell::Ipv4Address kHigher{{10, 0, 0, 12}};
    NodeFixture f(kHeavy);
    // A wait of 2 is one tick short of Master, so a restart would show as 0 in the check below.
    // The same value is set for Slave and Master rows, where a poll must leave it alone as well.
    f.node->SetCounters(row.state, 7, 2, 2);
    for (const Waiting w : row.waiting) {
        switch (w) {
            case Waiting::LowerTrigger: f.transport->Queue(ElectionMessageType::ElectionTriggerMessage, kLower); break;
            case Waiting::HigherTrigger:
                f.transport->Queue(ElectionMessageType::ElectionTriggerMessage, kHigher);
                break;
            case Waiting::LowerHeartbeat:
                f.transport->Queue(ElectionMessageType::MasterHeartbeatMessage, kLower);
                break;
            case Waiting::HigherHeartbeat:
                f.transport->Queue(ElectionMessageType::MasterHeartbeatMessage, kHigher);
                break;
            case Waiting::NoMessage: f.transport->QueueWithoutMessage(); break;
        }
    }
    // All datagrams are queued before this single call; polling inside the loop would give one
    // answer per trigger and test something else.
    f.node->OnTimer(kReceiveTimerId);
    EXPECT_EQ(f.view.lines, row.lines);
    EXPECT_EQ(f.transport->sent, row.sent);
    EXPECT_EQ(f.node->State(), row.next);
    EXPECT_EQ(f.node->LastHeartbeatTick(), row.lastHeartbeatTick);
    // A lower trigger never restarts a candidacy's wait.
    EXPECT_EQ(f.node->CandidateTickCount(), 2);
    // Every waiting datagram read, then the read that found nothing.
    EXPECT_EQ(f.transport->reads, static_cast<int>(row.waiting.size()) + 1);
}

// Short names for the lines that the rows repeat. In the rows each received message gives two
// lines, the message itself and then one that begins with the letter of the state the node is in
// at that moment.
constexpr const char* kTriggerIn = "ElectionTriggerMessage received";
constexpr const char* kHeartbeatIn = "MasterHeartbeatMessage received";
constexpr const char* kTriggerOut = "ElectionTriggerMessage sent";
constexpr const char* kHeartbeatOut = "MasterHeartbeatMessage sent";
constexpr ElectionMessageType kTriggerType = ElectionMessageType::ElectionTriggerMessage;
constexpr ElectionMessageType kHeartbeatType = ElectionMessageType::MasterHeartbeatMessage;

// A trigger only notes that an answer is owed; whether one goes out depends on the node still
// holding its state at the end of the poll. In CandidateLowerThenHigherTrigger the first trigger
// earns an answer, but the second turns the node into a Slave and nothing is sent. In
// MasterTriggerThenHigherHeartbeat the last trigger is already read as a Slave. In
// MasterTriggersThenLowerHeartbeat the node stays Master, so its answer follows the heartbeat's
// lines.
INSTANTIATE_TEST_SUITE_P(
    Polls, SeveralDatagramsInOnePoll,
    ::testing::Values(
        PollRow{"CandidateThreeLowerTriggers",
                NodeState::Candidate,
                {Waiting::LowerTrigger, Waiting::LowerTrigger, Waiting::LowerTrigger},
                {kTriggerIn, "C recd Election", kTriggerIn, "C recd Election", kTriggerIn, "C recd Election",
                 kTriggerOut, "Local won"},
                {kTriggerType},
                NodeState::Candidate,
                2},
        PollRow{"CandidateLowerTriggersAroundADatagramWithoutMessage",
                NodeState::Candidate,
                {Waiting::LowerTrigger, Waiting::NoMessage, Waiting::LowerTrigger},
                {kTriggerIn, "C recd Election", kTriggerIn, "C recd Election", kTriggerOut, "Local won"},
                {kTriggerType},
                NodeState::Candidate,
                2},
        PollRow{"CandidateLowerThenHigherTrigger",
                NodeState::Candidate,
                {Waiting::LowerTrigger, Waiting::HigherTrigger},
                {kTriggerIn, "C recd Election", kTriggerIn, "C recd Election", "StateChange Candidate -> Slave"},
                {},
                NodeState::Slave,
                7},
        PollRow{"CandidateHigherThenLowerTrigger",
                NodeState::Candidate,
                {Waiting::HigherTrigger, Waiting::LowerTrigger},
                {kTriggerIn, "C recd Election", "StateChange Candidate -> Slave", kTriggerIn, "S recd Election"},
                {},
                NodeState::Slave,
                7},
        PollRow{"CandidateLowerTriggerThenHigherHeartbeat",
                NodeState::Candidate,
                {Waiting::LowerTrigger, Waiting::LowerTrigger, Waiting::HigherHeartbeat},
                {kTriggerIn, "C recd Election", kTriggerIn, "C recd Election", kHeartbeatIn, "C recd M_Heartbeat",
                 "StateChange Candidate -> Slave"},
                {},
                NodeState::Slave,
                7},
        PollRow{"SlaveLowerTriggersStandsNot",
                NodeState::Slave,
                {Waiting::LowerTrigger, Waiting::LowerTrigger},
                {kTriggerIn, "S recd Election", kTriggerIn, "S recd Election"},
                {},
                NodeState::Slave,
                2},
        PollRow{"MasterTriggersFromBothSides",
                NodeState::Master,
                {Waiting::LowerTrigger, Waiting::HigherTrigger, Waiting::LowerTrigger},
                {kTriggerIn, "M recd Election", kTriggerIn, "M recd Election", kTriggerIn, "M recd Election",
                 kHeartbeatOut},
                {kHeartbeatType},
                NodeState::Master,
                2},
        PollRow{"MasterTriggersThenLowerHeartbeat",
                NodeState::Master,
                {Waiting::LowerTrigger, Waiting::LowerTrigger, Waiting::LowerHeartbeat},
                {kTriggerIn, "M recd Election", kTriggerIn, "M recd Election", kHeartbeatIn, "M recd M_Heartbeat",
                 kHeartbeatOut},
                {kHeartbeatType},
                NodeState::Master,
                2},
        PollRow{"MasterTriggerThenHigherHeartbeat",
                NodeState::Master,
                {Waiting::LowerTrigger, Waiting::HigherHeartbeat, Waiting::LowerTrigger},
                {kTriggerIn, "M recd Election", kHeartbeatIn, "M recd M_Heartbeat", "StateChange Master -> Slave",
                 kTriggerIn, "S recd Election"},
                {},
                NodeState::Slave,
                7},
        PollRow{"MasterHeartbeatsOnlyAnswersNothing",
                NodeState::Master,
                {Waiting::LowerHeartbeat, Waiting::LowerHeartbeat},
                {kHeartbeatIn, "M recd M_Heartbeat", kHeartbeatIn, "M recd M_Heartbeat"},
                {},
                NodeState::Master,
                2}),
    [](const ::testing::TestParamInfo<PollRow>& info) { return std::string(info.param.name); });

// More lower triggers than the kernel's queue holds, all in one poll: one answer at its end,
// and the next poll, with nothing queued, answers nothing.
TEST(ElectionNode, PollHandlesItsWholeQueueAndAnswersOnce) {
    NodeFixture f(kHeavy);
    f.node->SetCounters(NodeState::Candidate, 7, 2, 1);
    const int waiting = 300;
    for (int i = 0; i < waiting; ++i) f.transport->Queue(ElectionMessageType::ElectionTriggerMessage, kLight);
    f.node->OnTimer(kReceiveTimerId);
    EXPECT_THAT(f.transport->sent, ElementsAre(ElectionMessageType::ElectionTriggerMessage));
    EXPECT_TRUE(f.transport->incoming.empty());
    // Two lines for each of the 300 triggers and two for the single answer: 602. An answer per
    // datagram would give 1,200.
    EXPECT_EQ(f.view.lines.size(), 2u * waiting + 2u);
    EXPECT_EQ(std::count(f.view.lines.begin(), f.view.lines.end(), "C recd Election"), waiting);
    EXPECT_THAT(std::vector<std::string>(f.view.lines.end() - 2, f.view.lines.end()),
                ElementsAre("ElectionTriggerMessage sent", "Local won"));
    // The answer must not stay owed after it was sent, or this empty poll would send a second one.
    // Polls also do not count as ticks: the candidacy's wait is still 1.
    f.node->OnTimer(kReceiveTimerId);
    EXPECT_EQ(f.transport->sent.size(), 1u);
    EXPECT_EQ(f.node->CandidateTickCount(), 1);
}

// A failed answer opens its box after the poll's lines; a poll run inside the box answers for
// itself, and the outer poll's "Local won" follows its own sent line.
TEST(ElectionNode, AnswerThatFailsOpensItsBoxAfterThePollsLines) {
    NodeFixture f(kHeavy);
    f.node->SetCounters(NodeState::Candidate, 7, 2, 1);
    f.transport->Queue(ElectionMessageType::ElectionTriggerMessage, kLight);
    f.transport->Queue(ElectionMessageType::ElectionTriggerMessage, kLight);
    bool nested = false;
    // Stands in for a timer firing while the box is open: a trigger arrives and the receive poll
    // runs again inside the outer poll's send.
    f.view.onReport = [&] {
        // The inner poll's answer fails too and calls this again; without the guard each call
        // would queue another trigger and the recursion would not end.
        if (nested) return;
        nested = true;
        f.transport->Queue(ElectionMessageType::ElectionTriggerMessage, kLight);
        f.node->OnTimer(kReceiveTimerId);
    };
    // Applies to both answers, the outer and the nested one, which makes the two reports expected
    // at the end.
    f.transport->failSends = true;
    f.node->OnTimer(kReceiveTimerId);
    // The first four lines are the outer poll's two triggers. Its send then opens the box, where
    // the nested poll adds its own trigger, sent line and \"Local won\". Only after the box
    // returns does the outer poll add its last two lines. The sent line is added for a failed send
    // as well.
    EXPECT_THAT(f.view.lines,
                ElementsAre("ElectionTriggerMessage received", "C recd Election", "ElectionTriggerMessage received",
                            "C recd Election", "ElectionTriggerMessage received", "C recd Election",
                            "ElectionTriggerMessage sent", "Local won", "ElectionTriggerMessage sent", "Local won"));
    EXPECT_EQ(f.view.reports.size(), 2u);
}

// Every poll first takes what waits on the socket, then reads until the node's queue is empty.
TEST(ElectionNode, ReceivePollTakesTheSocketThenReadsTheQueueEmpty) {
    NodeFixture f(kHeavy);
    const int waiting = 4000;
    // Heartbeats to a Slave bring no answer, so the line count is exactly two per datagram, 8,000
    // in all, with no sent line to add.
    for (int i = 0; i < waiting; ++i) f.transport->Queue(ElectionMessageType::MasterHeartbeatMessage, kLight);
    f.node->OnTimer(kReceiveTimerId);
    EXPECT_EQ(f.transport->takes, 1);
    EXPECT_EQ(f.transport->reads, waiting + 1);
    EXPECT_EQ(f.view.lines.size(), 2u * waiting);
    EXPECT_TRUE(f.transport->incoming.empty());
}

// Readiness only moves datagrams: no line, no state change, no send until the poll.
TEST(ElectionNode, ReadinessOnlyTakesWhatWaits) {
    NodeFixture f(kHeavy);
    // As a Candidate the node would answer this lighter trigger if it were handled, so the empty
    // lists below prove that handling waits for the poll.
    f.node->SetCounters(NodeState::Candidate, 7, 2, 1);
    f.transport->Queue(ElectionMessageType::ElectionTriggerMessage, kLight);
    f.node->OnReceiverReadable();
    EXPECT_EQ(f.transport->takes, 1);
    EXPECT_EQ(f.transport->reads, 0);
    EXPECT_THAT(f.view.lines, IsEmpty());
    EXPECT_THAT(f.transport->sent, IsEmpty());
}

// A full queue since the last poll: one line with the count, before every other line of the
// poll; the poll after that, with nothing more dropped, adds none.
struct DropRow {
    // What one poll is told about lost datagrams and what it must write. With heartbeatQueued
    // false the line has to appear even though no datagram is there to be read.
    const char* name;
    std::uint32_t dropped;
    bool heartbeatQueued;
    std::vector<std::string> lines;
};

void PrintTo(const DropRow& row, std::ostream* os) { *os << row.name; }

class QueueFullLine : public ::testing::TestWithParam<DropRow> {};

TEST_P(QueueFullLine, ComesFirstAndOnce) {
    const DropRow& row = GetParam();
    NodeFixture f(kHeavy);
    // The number of datagrams lost since the last poll, as the transport will hand it over.
    f.transport->dropped = row.dropped;
    if (row.heartbeatQueued) f.transport->Queue(ElectionMessageType::MasterHeartbeatMessage, kLight);
    f.node->OnTimer(kReceiveTimerId);
    EXPECT_EQ(f.view.lines, row.lines);
    // Clearing the view leaves only what the second poll adds. It must be nothing: the count is
    // used up once reported, and a poll that reported it again would repeat the line every time.
    f.view.lines.clear();
    f.node->OnTimer(kReceiveTimerId);
    EXPECT_THAT(f.view.lines, IsEmpty());
}

// A count of 0 writes no line at all, and 1 uses the same wording as any other number. 70000 is
// more than 16 bits can hold, so a count narrowed on its way to the line would show.
INSTANTIATE_TEST_SUITE_P(
    Polls, QueueFullLine,
    ::testing::Values(
        DropRow{"NoneDropped", 0, true, {"MasterHeartbeatMessage received", "S recd M_Heartbeat"}},
        DropRow{"OneDroppedThenAHeartbeat",
                1,
                true,
                {"Receive queue full: 1 datagrams dropped", "MasterHeartbeatMessage received", "S recd M_Heartbeat"}},
        DropRow{"ManyDroppedNothingQueued", 70000, false, {"Receive queue full: 70000 datagrams dropped"}}),
    [](const ::testing::TestParamInfo<DropRow>& info) { return std::string(info.param.name); });

TEST(ElectionNode, ReceivePollOfDatagramsWithoutMessageAddsNothing) {
    NodeFixture f(kHeavy);
    f.node->SetCounters(NodeState::Candidate, 7, 2, 1);
    for (int i = 0; i < 3; ++i) f.transport->QueueWithoutMessage();
    f.node->OnTimer(kReceiveTimerId);
    // Three datagrams and the final empty read. A datagram without a message must not be taken for
    // an empty queue, or the poll would stop at the first one and leave the rest waiting.
    EXPECT_EQ(f.transport->reads, 4);
    EXPECT_THAT(f.view.lines, IsEmpty());
    EXPECT_EQ(f.node->State(), NodeState::Candidate);
    EXPECT_EQ(f.node->CandidateTickCount(), 1);
}

TEST(ElectionNode, StateNames) {
    EXPECT_EQ(StateName(NodeState::Slave), "Slave");
    EXPECT_EQ(StateName(NodeState::Candidate), "Candidate");
    EXPECT_EQ(StateName(NodeState::Master), "Master");
    // Numbers outside the three states get a name of their own instead of failing, on both sides
    // of the range.
    EXPECT_EQ(StateName(static_cast<NodeState>(3)), "Unknown");
    EXPECT_EQ(StateName(static_cast<NodeState>(-1)), "Unknown");
}

// --- Sequences. ----------------------------------------------------------------------------------

TEST(ElectionNode, LoneNodeIsCandidateAtTheThirdTickAndMasterAtTheSixth) {
    // Ticks 1 and 2 are silent, tick 3 makes the node a Candidate. That tick is not part of the
    // wait, which runs over ticks 4, 5 and 6, so it is Master at the sixth. Tick 7 then brings the
    // second heartbeat, and the state box is not written again because the state did not change.
    NodeFixture f(kHeavy);
    f.node->Start();
    const std::vector<std::string> initial = {"Initialised (Slave state)"};
    f.Ticks(2);
    EXPECT_EQ(f.view.lines, initial);
    f.Ticks(1);
    EXPECT_EQ(f.node->State(), NodeState::Candidate);
    f.Ticks(2);
    EXPECT_EQ(f.node->State(), NodeState::Candidate);
    f.Ticks(1);
    EXPECT_EQ(f.node->State(), NodeState::Master);
    f.Ticks(1);
    EXPECT_THAT(f.view.lines, ElementsAre("Initialised (Slave state)", "StateChange Slave -> Candidate",
                                          "ElectionTriggerMessage sent", "StateChange Candidate -> Master",
                                          "MasterHeartbeatMessage sent", "MasterHeartbeatMessage sent"));
    EXPECT_THAT(f.view.shownStates, ElementsAre("Slave", "Candidate", "Master"));
}

// With the last heartbeat tick at 998 the ticks to 999, 0 and 1 give elapsed 1, 2 and 3.
TEST(ElectionNode, TickCountWrapsAfter999AndTheTimeoutCountsAcrossTheWrap) {
    NodeFixture f(kHeavy);
    f.node->SetCounters(NodeState::Slave, 998, 998, 0);
    f.Ticks(1);
    EXPECT_EQ(f.node->TickCount(), 999);
    EXPECT_EQ(f.node->State(), NodeState::Slave);
    f.Ticks(1);
    EXPECT_EQ(f.node->TickCount(), 0);
    EXPECT_EQ(f.node->State(), NodeState::Slave);
    // A plain difference would be 1 - 998 = -997 and never reach the timeout here; counted round
    // the 1,000 tick values it is -997 + 1000 = 3.
    f.Ticks(1);
    EXPECT_EQ(f.node->TickCount(), 1);
    EXPECT_EQ(f.node->State(), NodeState::Candidate);
    EXPECT_THAT(f.view.lines, ElementsAre("StateChange Slave -> Candidate", "ElectionTriggerMessage sent"));
}

TEST(ElectionNode, HeavierNodeStaysSlaveWhileALighterMasterKeepsSendingHeartbeats) {
    NodeFixture f(kHeavy);
    // Each heartbeat moves the last heartbeat tick up to the current one, so the elapsed count is
    // 1 at every tick and the timeout of 3 is not reached. A heavier node does not push out a
    // working Master; it stands only when the heartbeats stop.
    for (int i = 0; i < 20; ++i) {
        f.Ticks(1);
        f.Heartbeat(kLight);
    }
    EXPECT_EQ(f.node->State(), NodeState::Slave);
    EXPECT_THAT(f.transport->sent, IsEmpty());
}

TEST(ElectionNode, TriggerFromHeavierNodeRestartsTheHeartbeatTimeout) {
    NodeFixture f(kLight);
    // Tick 2 is one short of the timeout. The trigger moves the start of the count to 2, so ticks
    // 3 and 4 give 1 and 2, and only tick 5 gives 3. Without the restart the node would stand at
    // tick 3.
    f.Ticks(2);
    f.Trigger(kHeavy);
    f.Ticks(2);
    EXPECT_EQ(f.node->State(), NodeState::Slave);
    f.Ticks(1);
    EXPECT_EQ(f.node->State(), NodeState::Candidate);
}

// Lower triggers neither make a Slave stand nor restart its timeout: it stands at its own
// timeout, counted from its last heartbeat.
TEST(ElectionNode, SlaveHearingLighterTriggersStandsOnlyAtItsOwnTimeout) {
    NodeFixture f(kHeavy);
    f.Ticks(1);
    f.Trigger(kLight);
    f.Ticks(1);
    f.Trigger(kLight);
    EXPECT_EQ(f.node->State(), NodeState::Slave);
    EXPECT_THAT(f.transport->sent, IsEmpty());
    // Tick 3 counts from the start, 3 - 0 = 3. Had the trigger at tick 2 restarted the timeout,
    // the node would still be a Slave until tick 5.
    f.Ticks(1);
    EXPECT_EQ(f.node->State(), NodeState::Candidate);
    EXPECT_THAT(f.transport->sent, ElementsAre(ElectionMessageType::ElectionTriggerMessage));
}

// Lower triggers are answered but cannot hold the Candidate off: it is Master at the third tick
// of its candidacy however many of them came.
TEST(ElectionNode, CandidateAnswersLighterTriggersAndIsMasterAtTheThirdTickAllTheSame) {
    NodeFixture f(kHeavy);
    f.node->SetCounters(NodeState::Candidate, 10, 0, 0);
    // Two rounds of trigger, tick, trigger: four polls with one trigger each, so four answers, and
    // two ticks that bring the wait from 0 to 2. If a lighter trigger restarted the wait it would
    // be 0 here, and the next tick could not make the node Master.
    for (int i = 0; i < 2; ++i) {
        f.Trigger(kLight);
        f.Ticks(1);
        f.Trigger(kLight);
    }
    EXPECT_EQ(f.node->State(), NodeState::Candidate);
    f.Ticks(1);
    EXPECT_EQ(f.node->State(), NodeState::Master);
    EXPECT_THAT(f.transport->sent,
                ElementsAre(ElectionMessageType::ElectionTriggerMessage, ElectionMessageType::ElectionTriggerMessage,
                            ElectionMessageType::ElectionTriggerMessage, ElectionMessageType::ElectionTriggerMessage,
                            ElectionMessageType::MasterHeartbeatMessage));
}

TEST(ElectionNode, TwoCandidatesTheLighterFallsBackTheHeavierAnswersAndKeepsItsWait) {
    // The two nodes are not connected: each has its own transport, and the trigger of the other is
    // queued by hand. What the heavier one sends is recorded but does not reach the lighter.
    NodeFixture light(kLight);
    NodeFixture heavy(kHeavy);
    light.node->SetCounters(NodeState::Candidate, 5, 0, 1);
    heavy.node->SetCounters(NodeState::Candidate, 5, 0, 2);
    light.Trigger(kHeavy);
    heavy.Trigger(kLight);
    EXPECT_THAT(light.view.lines,
                ElementsAre("ElectionTriggerMessage received", "C recd Election", "StateChange Candidate -> Slave"));
    EXPECT_THAT(heavy.view.lines, ElementsAre("ElectionTriggerMessage received", "C recd Election",
                                              "ElectionTriggerMessage sent", "Local won"));
    // With the wait still at 2 the heavier node is Master at its next tick. The lighter one counts
    // its timeout anew from tick 5, which leaves time for that Master's heartbeat to arrive before
    // it stands again.
    EXPECT_EQ(heavy.node->CandidateTickCount(), 2);
    EXPECT_EQ(light.node->LastHeartbeatTick(), 5);
}

}  // namespace
}  // namespace election
