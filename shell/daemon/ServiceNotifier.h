#pragma once
// What a program under systemd (a unit of Type=notify) tells its supervisor, through libsystemd's
// sd_notify: READY=1 once it serves, STATUS= a one-line summary kept current, WATCHDOG=1 at half
// the unit's WatchdogSec= so that a hung loop is restarted, STOPPING=1 when it stops. Outside
// systemd (no NOTIFY_SOCKET in the environment) every call does nothing.

#include <string>
#include <string_view>

namespace shell {

class ServiceNotifier {
public:
    // Reads the watchdog interval systemd set for this process (WATCHDOG_USEC, WATCHDOG_PID).
    ServiceNotifier();

    void Ready();
    void Stopping();
    // Sent only when it differs from the status sent before.
    void Status(std::string_view text);
    void Watchdog();
    // How often to call Watchdog: half the unit's interval; 0 when the unit has no watchdog.
    int WatchdogPeriodMs() const { return watchdogPeriodMs_; }
    // Whether a supervisor listens (NOTIFY_SOCKET was set at start): when none does, a program
    // need not even make its status line.
    bool HasSupervisor() const { return hasSupervisor_; }

private:
    int watchdogPeriodMs_ = 0;
    bool hasSupervisor_ = false;
    std::string status_;
};

}  // namespace shell
