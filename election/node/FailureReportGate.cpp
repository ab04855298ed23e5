/*
 * Two flags gate the box: one for an open box, one for the run.
 */
#include "election/node/FailureReportGate.h"

namespace election {

bool FailureReportGate::OnSendFailed() {
    const bool report = !open_ && !runReported_;
    // Set even while a box is open, so closing it brings no second box for the same run.
    runReported_ = true;
    if (report) open_ = true;
    return report;
}

}  // namespace election
