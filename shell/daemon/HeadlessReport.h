#pragma once
// How a program without a window reports: what its window would add to its event list is one
// line on the event stream (standard output), what its window would show in a message box is
// one line "PROGRAM: text" on the error stream (standard error). Each line is flushed at once:
// under systemd standard output is a pipe to the journal, and a line must be there when it
// happens, not when a buffer fills.
//
// An event line that cannot be written (a reader that is gone, a full disk) is not dropped in
// silence: the first such failure is handed to the lost-events callback with its cause, and no
// later event line is tried, so the program ends as failed and says why once. A failure that
// repeats on every tick goes through a RepeatedFailure gate per operation; event lines never
// do, so they stay exactly the window's.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "shell/daemon/RepeatedFailure.h"

namespace shell {

// Milliseconds of a monotonic clock; tests put their own clock here.
using MonotonicMs = std::function<std::int64_t()>;
std::int64_t SteadyClockMs();

class HeadlessReport {
public:
    static constexpr std::size_t kMaxRepeatedOperations = 4;

    HeadlessReport(std::string_view program, std::ostream& events, std::ostream& errors,
                   MonotonicMs clock = SteadyClockMs)
        : program_(program), events_(events), errors_(errors), clock_(std::move(clock)) {}

    // Called once, with the cause ("cannot write an event line: EPIPE (Broken pipe)"), when an
    // event line could not be written.
    void OnEventsLost(std::function<void(std::string_view cause)> lost) { eventsLost_ = std::move(lost); }
    bool EventsLost() const { return lost_; }

    void Event(std::string_view text);
    // A box's text on one line: its line breaks become spaces.
    void Error(std::string_view text);
    // `operation` ("accept", a named constant) failed again with the socket error `error`;
    // `text` is the box's. Up to kMaxRepeatedOperations operations have a gate each; a further
    // one is reported at every failure.
    void RepeatedError(std::string_view operation, std::string_view text, int error);
    // `operation` worked: one line if it had failed.
    void OperationWorks(std::string_view operation);

private:
    RepeatedFailure* Gate(std::string_view operation);

    std::string_view program_;
    std::ostream& events_;
    std::ostream& errors_;
    MonotonicMs clock_;
    std::function<void(std::string_view)> eventsLost_;
    bool lost_ = false;
    std::array<std::optional<RepeatedFailure>, kMaxRepeatedOperations> gates_{};
};

}  // namespace shell
