#pragma once
// How a program without a window reports: what its window would add to its event list is one
// line on the event stream (standard output), what its window would show in a message box is
// one line "PROGRAM: text" on the error stream (standard error). Each line is flushed at once:
// under systemd standard output is a pipe to the journal, and a line must be there when it
// happens, not when a buffer fills.

#include <ostream>
#include <string_view>

namespace shell {

class HeadlessReport {
public:
    HeadlessReport(std::string_view program, std::ostream& events, std::ostream& errors)
        : program_(program), events_(events), errors_(errors) {}

    void Event(std::string_view text);
    // A box's text on one line: its line breaks become spaces.
    void Error(std::string_view text);

private:
    std::string_view program_;
    std::ostream& events_;
    std::ostream& errors_;
};

}  // namespace shell
