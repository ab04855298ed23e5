// When a failed send may open the "Failed to send" box.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "election/node/FailureReportGate.h"

namespace election {
namespace {

// Replays sequences of send results and box dismissals against a fresh gate and checks which
// failures open a box. A row's steps run in order on one gate, and only the answers to Fail steps
// are collected for comparison. A separate test follows the open flag through one failure and its
// dismissal.
enum class Step { Fail, Succeed, Dismiss };

struct GateRow {
    // Doubles as the generated test's name, so it must be unique within the suite and a valid test
    // name.
    const char* name;
    std::vector<Step> steps;
    // One entry per Fail step: whether it opened a box.
    std::vector<bool> opened;
};

void PrintTo(const GateRow& row, std::ostream* os) { *os << row.name; }

class GateRows : public ::testing::TestWithParam<GateRow> {};

TEST_P(GateRows, OpensAtMostOneBoxPerRunOfFailures) {
    FailureReportGate gate;
    std::vector<bool> opened;
    for (Step step : GetParam().steps) {
        switch (step) {
            case Step::Fail: opened.push_back(gate.OnSendFailed()); break;
            case Step::Succeed: gate.OnSendSucceeded(); break;
            case Step::Dismiss: gate.ReportClosed(); break;
        }
    }
    // Vector equality also compares lengths, so a row with too few or too many entries fails.
    EXPECT_EQ(opened, GetParam().opened);
}

using enum Step;

// In Fail, Succeed, Fail, Dismiss, Fail, the second failure starts a new run but meets an open
// box; the third belongs to that same run, so it stays silent even after the dismissal.
INSTANTIATE_TEST_SUITE_P(
    Sequences, GateRows,
    ::testing::Values(
        GateRow{"FirstFailureOpens", {Fail}, {true}},
        GateRow{"NoSecondBoxWhileOneIsOpen", {Fail, Fail, Fail}, {true, false, false}},
        GateRow{"NoBoxAgainForTheSameRunAfterDismissal", {Fail, Dismiss, Fail, Fail}, {true, false, false}},
        GateRow{"SuccessStartsANewRun", {Fail, Dismiss, Succeed, Fail}, {true, true}},
        GateRow{"SuccessWhileOpenStillNoSecondBox", {Fail, Succeed, Fail, Dismiss, Fail}, {true, false, false}},
        GateRow{"SuccessesAloneOpenNothing", {Succeed, Succeed, Fail}, {true}}),
    [](const ::testing::TestParamInfo<GateRow>& info) { return std::string(info.param.name); });

TEST(FailureReportGate, TracksWhetherTheBoxIsOpen) {
    FailureReportGate gate;
    EXPECT_FALSE(gate.IsReportOpen());
    ASSERT_TRUE(gate.OnSendFailed());
    EXPECT_TRUE(gate.IsReportOpen());
    gate.ReportClosed();
    EXPECT_FALSE(gate.IsReportOpen());
}

}  // namespace
}  // namespace election
