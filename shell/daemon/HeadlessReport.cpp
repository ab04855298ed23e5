/*
 * Writes events and errors as flushed lines on two streams and thins out errors that repeat. Event
 * gives up for good after its first failed write, while Error does not check its stream.
 * RepeatedError and OperationWorks meet in gates_, where a slot once taken by an operation name
 * stays taken.
 */
#include "shell/daemon/HeadlessReport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace shell {
namespace {

constexpr std::string_view kEventWriteFailedText = "cannot write an event line: ";

std::string ErrnoText(int error) {
    if (error == 0) return "the stream failed";
    const char* name = strerrordesc_np(error) == nullptr ? nullptr : strerrorname_np(error);
    std::string text = name == nullptr ? "errno " + std::to_string(error) : std::string(name);
    return text + " (" + std::strerror(error) + ")";
}

}  // namespace

std::int64_t SteadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HeadlessReport::Event(std::string_view text) {
    if (lost_) return;
    // Cleared first so that a value left by an earlier call is not reported as the cause; still
    // zero after a failed write, it becomes "the stream failed".
    errno = 0;
    events_ << text << std::endl;
    if (events_.good()) return;
    const int error = errno;
    // Set before the callback runs, so an Event called from inside it returns at once.
    lost_ = true;
    if (eventsLost_) eventsLost_(std::string(kEventWriteFailedText) + ErrnoText(error));
}

void HeadlessReport::Error(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    errors_ << program_ << ": " << line << std::endl;
}

RepeatedFailure* HeadlessReport::Gate(std::string_view operation) {
    for (std::optional<RepeatedFailure>& gate : gates_) {
        if (gate && gate->Operation() == operation) return &*gate;
    }
    for (std::optional<RepeatedFailure>& gate : gates_) {
        if (!gate) return &gate.emplace(operation);
    }
    return nullptr;
}

void HeadlessReport::RepeatedError(std::string_view operation, std::string_view text, int error) {
    RepeatedFailure* gate = Gate(operation);
    if (gate == nullptr) {
        Error(text);
        return;
    }
    if (const std::optional<std::string> line = gate->Failed(text, error, clock_())) Error(*line);
}

void HeadlessReport::OperationWorks(std::string_view operation) {
    // Searched here and not through Gate, so that a success without an earlier failure takes no
    // slot.
    for (std::optional<RepeatedFailure>& gate : gates_) {
        if (!gate || gate->Operation() != operation) continue;
        if (const std::optional<std::string> line = gate->Worked()) Error(*line);
        return;
    }
}

}  // namespace shell
