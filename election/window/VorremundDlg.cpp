/*
 * Joins the window to its node: commands, timer ticks and socket readiness come in here, and the
 * node's texts and timer requests come back through the ElectionView methods. The transport must
 * be opened before OnInitDialog asks for its descriptor.
 */
#include "election/window/VorremundDlg.h"

#include <memory>

#include "election/node/ElectionTransport.h"
#include "election/window/VorremundControls.h"
#include "election/window/VorremundTemplate.h"

namespace election {

CVorremundDlg::CVorremundDlg(ElectionEnvironment environment)
    : shell::DialogWindow(VorremundTemplate()), node_(std::make_unique<ElectionTransport>(environment, *this), *this) {}

void CVorremundDlg::OnConstruct() { node_.OpenTransport(); }

void CVorremundDlg::OnInitDialog() {
    // A negative descriptor gets no notifier, but the node is started all the same.
    if (node_.ReceiveDescriptor() >= 0) {
        receiverReadable_ = std::make_unique<shell::ReadableNotifier>(node_.ReceiveDescriptor(),
                                                                      [this] { node_.OnReceiverReadable(); });
    }
    node_.Start();
}

bool CVorremundDlg::OnCommand(int controlId) {
    if (controlId != kIdClearEventList) return false;
    OnClearEventList();
    return true;
}

void CVorremundDlg::OnTimer(int timerId) { node_.OnTimer(timerId); }

void CVorremundDlg::OnDestroy() {
    // The notifier watches the transport's descriptor, so it goes before the transport is closed.
    receiverReadable_.reset();
    node_.CloseTransport();
}

void CVorremundDlg::OnClearEventList() {
    while (ListCount(kIdEventList) > 0) ListDelete(kIdEventList, 0);
}

void CVorremundDlg::AddEventLine(std::string_view text) { ListAdd(kIdEventList, text); }

void CVorremundDlg::ShowState(std::string_view text) { SetText(kIdCurrentState, text); }

void CVorremundDlg::ReportError(std::string_view text) { MessageBox(text, kReportCaption); }

// The qualified name reaches the base class; unqualified, this override would call itself without
// end.
void CVorremundDlg::StartTimer(int timerId, int periodMs) { shell::DialogWindow::StartTimer(timerId, periodMs); }

}  // namespace election
