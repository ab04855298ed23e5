// The on-state command's bookkeeping without processes: one run at a time, the next one due at
// its end only when the node's state moved on, the skipped states, the old state handed on,
// and the time-out's two signals.

#include "election/daemon/StateCommandSchedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace election {
namespace {

using Schedule = StateCommandSchedule;

std::vector<std::string> Skipped(const Schedule::End& end) {
    return {end.skipped.begin(), end.skipped.begin() + static_cast<long>(end.skippedListed)};
}

// A schedule whose every due run starts at once; `runs` records what each was given.
struct Driver {
    Schedule schedule{0};
    std::vector<Schedule::Run> runs;

    void Enter(const std::string& state) {
        if (const std::optional<Schedule::Run> run = schedule.OnStateEntered(state)) Start(*run);
    }
    Schedule::End End() {
        Schedule::End end = schedule.OnEnded();
        if (end.next) Start(*end.next);
        return end;
    }
    void Start(const Schedule::Run& run) {
        runs.push_back(run);
        schedule.OnStarted(0);
    }
};

struct FlipCase {
    const char* name;
    std::vector<std::string> whileRunning;  // entered while the first (Slave) command runs
    std::vector<std::string> skipped;
    std::optional<std::string> next;
};

void PrintTo(const FlipCase& row, std::ostream* out) { *out << row.name; }

class StateCommandScheduleFlips : public testing::TestWithParam<FlipCase> {};

TEST_P(StateCommandScheduleFlips, EndStartsTheNodesStateOnlyWhenItMovedOn) {
    Driver driver;
    driver.Enter("Slave");
    ASSERT_EQ(driver.runs.size(), 1u);
    for (const std::string& state : GetParam().whileRunning) driver.Enter(state);
    // Nothing starts while one runs.
    ASSERT_EQ(driver.runs.size(), 1u);
    const Schedule::End end = driver.End();
    EXPECT_EQ(end.state, "Slave");
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(Skipped(end), GetParam().skipped);
    EXPECT_EQ(end.skippedMore, 0u);
    if (GetParam().next) {
        ASSERT_TRUE(end.next.has_value());
        EXPECT_EQ(end.next->state, *GetParam().next);
        EXPECT_EQ(end.next->oldState, "Slave");
        EXPECT_TRUE(driver.schedule.IsRunning());
    } else {
        EXPECT_FALSE(end.next.has_value());
        EXPECT_FALSE(driver.schedule.IsRunning());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StateCommandScheduleFlips,
    testing::Values(FlipCase{"NoChange", {}, {}, std::nullopt}, FlipCase{"OneChange", {"Candidate"}, {}, "Candidate"},
                    FlipCase{"BackToTheGivenState", {"Candidate", "Slave"}, {"Candidate", "Slave"}, std::nullopt},
                    FlipCase{
                        "ThereAndBackAndOn", {"Candidate", "Slave", "Candidate"}, {"Candidate", "Slave"}, "Candidate"},
                    FlipCase{"ToMaster", {"Candidate", "Master"}, {"Candidate"}, "Master"}),
    [](const testing::TestParamInfo<FlipCase>& info) { return std::string(info.param.name); });

TEST(StateCommandSchedule, EachRunIsHandedTheStateGivenToTheRunBefore) {
    Driver driver;
    driver.Enter("Slave");
    driver.Enter("Candidate");
    driver.End();
    driver.Enter("Master");
    driver.End();
    driver.End();
    ASSERT_EQ(driver.runs.size(), 3u);
    EXPECT_EQ(driver.runs[0].oldState, "");
    EXPECT_EQ(driver.runs[1].state, "Candidate");
    EXPECT_EQ(driver.runs[1].oldState, "Slave");
    EXPECT_EQ(driver.runs[2].state, "Master");
    EXPECT_EQ(driver.runs[2].oldState, "Candidate");
}

TEST(StateCommandSchedule, AStartThatFailedHandsNothingOnAndTheNextChangeStartsAgain) {
    Schedule schedule(0);
    ASSERT_TRUE(schedule.OnStateEntered("Slave").has_value());
    schedule.OnStarted(0);
    schedule.OnEnded();
    const std::optional<Schedule::Run> failed = schedule.OnStateEntered("Candidate");
    ASSERT_TRUE(failed.has_value());
    schedule.OnStartFailed();
    EXPECT_FALSE(schedule.IsRunning());
    const std::optional<Schedule::Run> next = schedule.OnStateEntered("Master");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->oldState, "Slave");
}

TEST(StateCommandSchedule, SkippedStatesBeyondTheListAreCounted) {
    Driver driver;
    driver.Enter("Slave");
    const std::size_t flips = Schedule::kMaxSkippedListed + 5;
    for (std::size_t i = 0; i < flips; ++i) driver.Enter(i % 2 == 0 ? "Candidate" : "Slave");
    // An odd count ends on Candidate, which the next run is given.
    const Schedule::End end = driver.End();
    EXPECT_EQ(end.skippedListed, Schedule::kMaxSkippedListed);
    EXPECT_EQ(end.skippedListed + end.skippedMore, flips - 1);
    ASSERT_TRUE(end.next.has_value());
    EXPECT_EQ(end.next->state, "Candidate");
}

TEST(StateCommandSchedule, TimeOutSendsTerminateThenKillFiveSecondsLaterEachOnce) {
    Schedule schedule(30000);
    ASSERT_TRUE(schedule.OnStateEntered("Slave").has_value());
    schedule.OnStarted(1000);
    EXPECT_EQ(schedule.NextDeadlineMs(), 31000);
    EXPECT_EQ(schedule.OnClock(30999), Schedule::Signal::None);
    EXPECT_EQ(schedule.OnClock(31000), Schedule::Signal::Terminate);
    EXPECT_EQ(schedule.OnClock(31001), Schedule::Signal::None);
    EXPECT_EQ(schedule.NextDeadlineMs(), 36000);
    EXPECT_EQ(schedule.OnClock(35999), Schedule::Signal::None);
    EXPECT_EQ(schedule.OnClock(36000), Schedule::Signal::Kill);
    EXPECT_EQ(schedule.OnClock(99000), Schedule::Signal::None);
    EXPECT_FALSE(schedule.NextDeadlineMs().has_value());
    EXPECT_TRUE(schedule.OnEnded().timedOut);
    EXPECT_FALSE(schedule.NextDeadlineMs().has_value());
}

TEST(StateCommandSchedule, TheNextRunHasATimeOutOfItsOwn) {
    Schedule schedule(1000);
    ASSERT_TRUE(schedule.OnStateEntered("Slave").has_value());
    schedule.OnStarted(0);
    schedule.OnStateEntered("Candidate");
    EXPECT_EQ(schedule.OnClock(1000), Schedule::Signal::Terminate);
    const Schedule::End end = schedule.OnEnded();
    EXPECT_TRUE(end.timedOut);
    ASSERT_TRUE(end.next.has_value());
    schedule.OnStarted(1500);
    EXPECT_EQ(schedule.NextDeadlineMs(), 2500);
    EXPECT_EQ(schedule.OnClock(2000), Schedule::Signal::None);
    EXPECT_FALSE(schedule.OnEnded().timedOut);
}

TEST(StateCommandSchedule, NoTimeOutMeansNoSignalEver) {
    Schedule schedule(0);
    ASSERT_TRUE(schedule.OnStateEntered("Slave").has_value());
    schedule.OnStarted(0);
    EXPECT_FALSE(schedule.NextDeadlineMs().has_value());
    EXPECT_EQ(schedule.OnClock(1'000'000'000), Schedule::Signal::None);
}

}  // namespace
}  // namespace election
