#pragma once
// The standard-error rule for a failure that a daemon meets on every tick while its cause lasts
// (an accept without a free descriptor, a send without a route): the first failure is one line
// with its cause, later ones at most one line per kRepeatLinePeriodMs with the count since the
// line before, and the first success after them one line with the whole count. A window shows
// such a failure in a modal box, which limits it to one at a time; a daemon has no box.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class RepeatedFailure {
public:
    static constexpr std::int64_t kRepeatLinePeriodMs = 10000;

    // `operation` names the call in the line that says it works again ("accept"); a named
    // constant, as it is kept by view.
    explicit RepeatedFailure(std::string_view operation) : operation_(operation) {}

    std::string_view Operation() const { return operation_; }
    // The call failed at `nowMs` (a monotonic clock) with the socket error `error`; `text` is
    // what the window's box says. The line to write now, if any:
    // "Accept failed: error 10024 WSAEMFILE (Too many open files)", then
    // "Accept failed 57 more times: error 10024 WSAEMFILE (Too many open files)".
    std::optional<std::string> Failed(std::string_view text, int error, std::int64_t nowMs);
    // The call worked: "accept works again after 118 failures" after failures, else nothing.
    std::optional<std::string> Worked();
    long FailuresSinceWorked() const { return failures_; }

private:
    std::string_view operation_;
    long failures_ = 0;    // since the call last worked
    long unreported_ = 0;  // since the last line
    std::int64_t lastLineMs_ = 0;
};

}  // namespace shell
