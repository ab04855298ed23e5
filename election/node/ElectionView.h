#pragma once
// What the election logic needs of its window.

#include <string_view>

#include "shell/net/LocalAddress.h"

namespace election {

inline constexpr std::string_view kReportCaption = "VORREMUND";
// The box of a failed local address lookup carries the same caption.
inline constexpr std::string_view kLookupFailureCaption = kReportCaption;

// The local address lookup reports its failure through the view as well.
class ElectionView : public virtual shell::LookupFailureSink {
public:
    ~ElectionView() override = default;
    // Appends the text as one line at the end of the event list.
    virtual void AddEventLine(std::string_view text) = 0;
    // Replaces the text of the current-state box.
    virtual void ShowState(std::string_view text) = 0;
    // A modal box with the text, the caption kReportCaption and OK; returns once dismissed.
    // Timer ticks go on meanwhile, so the node may be re-entered from inside this call.
    virtual void ReportError(std::string_view text) = 0;
    // Every failed send, with its socket error; `boxDue` when FailureReportGate opens the box.
    // The window opens it then; a view without boxes may report the failures its own way.
    virtual void ReportSendFailure(std::string_view text, int /*error*/, bool boxDue) {
        if (boxDue) ReportError(text);
    }
    // A send worked (after failures or not).
    virtual void ReportSendWorks() {}
    // A line about datagrams the shared key refused ("Refused datagram from 10.0.0.66: bad
    // code", "Key mismatch: 10.0.0.9 uses key 3f2a"), already limited to a few a minute per
    // sender. The window adds it to its event list; a view without one may report it its own way.
    virtual void ReportRefusal(std::string_view line) { AddEventLine(line); }
    // A periodic window timer; each expiry calls the node's OnTimer with `timerId`.
    virtual void StartTimer(int timerId, int periodMs) = 0;
};

}  // namespace election
