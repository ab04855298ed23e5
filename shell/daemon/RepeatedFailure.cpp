/*
 * Decides which failures of one operation become a line, from running counts and the time of the
 * last line.
 */
#include "shell/daemon/RepeatedFailure.h"

#include "shell/net/SocketErrors.h"

namespace shell {

std::optional<std::string> RepeatedFailure::Failed(std::string_view text, int error, std::int64_t nowMs) {
    const bool first = failures_ == 0;
    ++failures_;
    ++unreported_;
    // Failures at 0, 4000 and 10000 ms give a line, nothing, then "2 more times": the count
    // includes the current failure.
    if (!first && nowMs - lastLineMs_ < kRepeatLinePeriodMs) return std::nullopt;
    std::string line(text);
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string for an overlapping copy.
    if (!first) {
        line += ' ';
        line += std::to_string(unreported_);
        line += " more times";
    }
    line += ": error ";
    line += SocketErrorText(error);
    lastLineMs_ = nowMs;
    unreported_ = 0;
    return line;
}

std::optional<std::string> RepeatedFailure::Worked() {
    if (failures_ == 0) return std::nullopt;
    std::string line = std::string(operation_) + " works again after " + std::to_string(failures_) +
                       (failures_ == 1 ? " failure" : " failures");
    // At zero the next failure counts as a first one and is reported at once, even within the
    // period.
    failures_ = 0;
    unreported_ = 0;
    return line;
}

}  // namespace shell
