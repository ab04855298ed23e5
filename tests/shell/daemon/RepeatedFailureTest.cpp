// The standard-error rule for a failure on every tick: once with its cause, then a count at most
// every 10 s, then one line when the call works again.

#include "shell/daemon/RepeatedFailure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/net/SocketErrors.h"

namespace shell {
namespace {

// Feeds scripted sequences of failures and successes to a RepeatedFailure and compares the line it
// returns, or nullopt for silence, after each step. The times are plain numbers handed to Failed,
// so ten seconds pass without any waiting. The steps of a row share one object and build on each
// other, so their order matters.
constexpr std::string_view kText = "Accept failed";
// A std::string, because the rows join it to a literal with +, which two literals do not allow. It
// starts at the colon since the repeat count goes between the text and the cause.
const std::string kCause = ": error 10024 WSAEMFILE (Too many open files)";

struct Step {
    std::int64_t atMs;  // a failure at this time; -1: the call worked
    std::optional<std::string> line;
};

struct RepeatCase {
    const char* name;
    std::vector<Step> steps;
};

// googletest finds this by the namespace of RepeatCase; without it a failing row would be printed
// as raw bytes.
void PrintTo(const RepeatCase& row, std::ostream* out) { *out << row.name; }

class RepeatedFailureRows : public testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedFailureRows, WritesTheLinesOfTheRule) {
    RepeatedFailure failure("accept");
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        // Time 0 is a real failure, so only a negative time means that the call worked.
        const std::optional<std::string> line =
            step.atMs < 0 ? failure.Worked() : failure.Failed(kText, WSAEMFILE, step.atMs);
        EXPECT_EQ(line, step.line) << "step " << i;
    }
}

// The limit is inclusive: 9999 ms after the last line is still quiet, 10000 ms writes. Each count
// covers the failures since the last line, the current one included: after the line at 0, those at
// 5000 and 10000 make "2 more times". The line on recovery counts the whole run instead: 0, 10000
// and 10001 make 3, though the last was never written.
INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatedFailureRows,
    testing::Values(RepeatCase{"WorkingNeverWrites", {{-1, std::nullopt}, {-1, std::nullopt}}},
                    RepeatCase{"OnceThenQuietForTenSeconds",
                               {{0, "Accept failed" + kCause}, {100, std::nullopt}, {9999, std::nullopt}}},
                    RepeatCase{"CountSinceTheLastLine",
                               {{0, "Accept failed" + kCause},
                                {5000, std::nullopt},
                                {10000, "Accept failed 2 more times" + kCause},
                                {15000, std::nullopt},
                                {20000, "Accept failed 2 more times" + kCause}}},
                    RepeatCase{"WorksAgainWithTheWholeCount",
                               {{0, "Accept failed" + kCause},
                                {10000, "Accept failed 1 more times" + kCause},
                                {10001, std::nullopt},
                                {-1, "accept works again after 3 failures"},
                                {-1, std::nullopt}}},
                    RepeatCase{"OneFailure",
                               {{0, "Accept failed" + kCause}, {-1, "accept works again after 1 failure"}}},
                    RepeatCase{"ANewRunStartsWithTheCauseAgain",
                               {{0, "Accept failed" + kCause},
                                {-1, "accept works again after 1 failure"},
                                {1, "Accept failed" + kCause}}}),
    [](const testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
