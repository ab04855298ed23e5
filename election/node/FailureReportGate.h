#pragma once
// Decides whether a failed send opens the "Failed to send" box. The box is modal while timer
// ticks keep running inside it, and a node without a route fails every send, so without a gate
// boxes would stack up every five seconds. Rule: at most one box is open at a time, and a run of
// consecutive failed sends gets one box; a failure while a box is open counts as reported by that
// box. A successful send ends the run, so the next failure opens a box again.

namespace election {

class FailureReportGate {
public:
    // A send failed: true when the caller is to open the box now (then call ReportClosed after).
    bool OnSendFailed();
    void ReportClosed() { open_ = false; }
    void OnSendSucceeded() { runReported_ = false; }
    bool IsReportOpen() const { return open_; }

private:
    bool open_ = false;
    bool runReported_ = false;
};

}  // namespace election
