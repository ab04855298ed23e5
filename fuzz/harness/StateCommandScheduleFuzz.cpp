// The on-state command's bookkeeping over any sequence of state changes, command ends, failed
// starts and clock steps, with a time-out of 0, 1, 5 or 30 s.
// Oracle: the harness keeps its own model of the rules (at most one run; states entered during a
// run; the state last given; the start, SIGTERM and SIGKILL times) and checks every answer
// against it: each run due, its state and old state, the skipped list, the signal and deadline.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "election/daemon/StateCommandSchedule.h"
#include "fuzz/harness/FuzzInput.h"

namespace {

using election::StateCommandSchedule;

constexpr std::array<const char*, 3> kStates{"Slave", "Candidate", "Master"};
constexpr std::array<std::int64_t, 4> kTimeoutsMs{0, 1000, 5000, 30000};
constexpr std::int64_t kClockStepMs = 100;

struct Model {
    std::int64_t timeoutMs = 0;
    bool running = false;
    std::string current;
    std::string given;
    std::string lastGiven;
    std::vector<std::string> entered;  // while the current run runs
    std::int64_t startedMs = 0;
    bool terminated = false;
    std::int64_t terminatedMs = 0;
    bool killed = false;

    std::optional<std::int64_t> Deadline() const {
        if (!running || timeoutMs == 0) return std::nullopt;
        if (!terminated) return startedMs + timeoutMs;
        if (!killed) return terminatedMs + StateCommandSchedule::kKillAfterTermMs;
        return std::nullopt;
    }
};

// A run the schedule made due: the input says whether it starts; the model follows.
void StartOrFail(FuzzInput& input, StateCommandSchedule& schedule, Model& model, const StateCommandSchedule::Run& run,
                 std::int64_t nowMs) {
    FUZZ_CHECK(!model.running);
    FUZZ_CHECK(run.state == model.current);
    FUZZ_CHECK(run.oldState == model.lastGiven);
    if (input.Below(8) == 0) {
        schedule.OnStartFailed();
        return;
    }
    schedule.OnStarted(nowMs);
    model.running = true;
    model.given = run.state;
    model.lastGiven = run.state;
    model.entered.clear();
    model.startedMs = nowMs;
    model.terminated = false;
    model.killed = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    Model model;
    model.timeoutMs = kTimeoutsMs[input.Below(kTimeoutsMs.size())];
    StateCommandSchedule schedule(model.timeoutMs);
    std::int64_t nowMs = 0;
    while (!input.Empty()) {
        switch (input.Below(3)) {
            case 0: {
                // The node reports only changes.
                std::string state = kStates[input.Below(kStates.size())];
                if (state == model.current) break;
                model.current = state;
                const std::optional<StateCommandSchedule::Run> run = schedule.OnStateEntered(state);
                FUZZ_CHECK(run.has_value() == !model.running);
                if (run) {
                    StartOrFail(input, schedule, model, *run, nowMs);
                } else {
                    model.entered.push_back(state);
                }
                break;
            }
            case 1: {
                if (!model.running) break;
                const StateCommandSchedule::End end = schedule.OnEnded();
                FUZZ_CHECK(end.state == model.given);
                FUZZ_CHECK(end.timedOut == model.terminated);
                std::vector<std::string> skipped = model.entered;
                const bool moved = model.current != model.given;
                if (moved) skipped.pop_back();
                FUZZ_CHECK(end.skippedListed + end.skippedMore == skipped.size());
                FUZZ_CHECK(end.skippedListed == std::min(skipped.size(), StateCommandSchedule::kMaxSkippedListed));
                for (std::size_t i = 0; i < end.skippedListed; ++i) FUZZ_CHECK(end.skipped[i] == skipped[i]);
                FUZZ_CHECK(end.next.has_value() == moved);
                model.running = false;
                if (end.next) StartOrFail(input, schedule, model, *end.next, nowMs);
                break;
            }
            default: {
                nowMs += kClockStepMs * input.Below(256);
                StateCommandSchedule::Signal expected = StateCommandSchedule::Signal::None;
                if (model.running && model.timeoutMs > 0) {
                    if (!model.terminated && nowMs - model.startedMs >= model.timeoutMs) {
                        expected = StateCommandSchedule::Signal::Terminate;
                        model.terminated = true;
                        model.terminatedMs = nowMs;
                    } else if (model.terminated && !model.killed &&
                               nowMs - model.terminatedMs >= StateCommandSchedule::kKillAfterTermMs) {
                        expected = StateCommandSchedule::Signal::Kill;
                        model.killed = true;
                    }
                }
                FUZZ_CHECK(schedule.OnClock(nowMs) == expected);
                break;
            }
        }
        FUZZ_CHECK(schedule.IsRunning() == model.running);
        FUZZ_CHECK(schedule.NextDeadlineMs() == model.Deadline());
        if (model.running) FUZZ_CHECK(schedule.RunningState() == model.given);
    }
    return 0;
}
