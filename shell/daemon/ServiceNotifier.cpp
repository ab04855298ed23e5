#include "shell/daemon/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>

namespace shell {
namespace {

constexpr std::uint64_t kMicrosecondsPerMs = 1000;
// Ticks at half the interval, so one late tick does not count as a hang.
constexpr std::uint64_t kWatchdogTicksPerInterval = 2;
constexpr std::uint64_t kLongestPeriodMs = 1u << 30;

}  // namespace

ServiceNotifier::ServiceNotifier() : hasSupervisor_(std::getenv("NOTIFY_SOCKET") != nullptr) {
    std::uint64_t intervalUs = 0;
    if (sd_watchdog_enabled(0, &intervalUs) <= 0) return;
    std::uint64_t periodMs = intervalUs / kMicrosecondsPerMs / kWatchdogTicksPerInterval;
    if (periodMs == 0) periodMs = 1;
    if (periodMs > kLongestPeriodMs) periodMs = kLongestPeriodMs;
    watchdogPeriodMs_ = static_cast<int>(periodMs);
}

// sd_notify's result is not looked at: a supervisor that cannot be told is no reason to stop
// serving, and outside systemd it reports nothing sent.
void ServiceNotifier::Ready() { static_cast<void>(sd_notify(0, "READY=1")); }

void ServiceNotifier::Stopping() { static_cast<void>(sd_notify(0, "STOPPING=1")); }

void ServiceNotifier::Status(std::string_view text) {
    if (text == status_) return;
    status_ = std::string(text);
    const std::string message = "STATUS=" + status_;
    static_cast<void>(sd_notify(0, message.c_str()));
}

void ServiceNotifier::Watchdog() { static_cast<void>(sd_notify(0, "WATCHDOG=1")); }

}  // namespace shell
