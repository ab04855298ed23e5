#include "game/server/ZantorDlg.h"

#include <utility>

#include "game/server/ZantorControls.h"
#include "game/server/ZantorTemplate.h"

namespace game::server {

CZantorDlg::CZantorDlg(ServerEnvironment environment)
    : shell::DialogWindow(ZantorTemplate()), core_(*this, std::move(environment)) {}

void CZantorDlg::OnConstruct() {
    // Without the registration socket the server could never be found: end before the window
    // is shown, without a message.
    if (!core_.OpenDirectorySocket()) Cancel();
}

// A failed lookup has shown its box and asked for the cancel.
void CZantorDlg::OnInitDialog() { static_cast<void>(core_.Start()); }

bool CZantorDlg::OnCommand(int controlId) {
    switch (controlId) {
        // A failure has been shown in its box; the user may change the port and try again.
        case kIdEnableServer:
            // Serving, the server's steps are what there is to follow (even when the button was
            // pressed without the focus, over the accessibility bus).
            if (core_.EnableServer()) SetFocus(kIdEventList);
            return true;
        case kIdClearEventList: SetText(kIdEventList, ""); return true;
        case kIdShutdownServer:
            core_.CloseAllConnections();
            Cancel();
            return true;
        default: return false;
    }
}

void CZantorDlg::OnTimer(int timerId) { core_.OnTimer(timerId); }

void CZantorDlg::OnDestroy() { core_.CloseAllConnections(); }

int CZantorDlg::FocusInsteadOf(int disabledControlId) const {
    static_cast<void>(disabledControlId);
    return kIdEventList;
}

void CZantorDlg::AppendEvent(std::string_view text) {
    // Only the new line is added: the list grows without limit, so rewriting it would make every
    // line cost more than the one before.
    if (text.empty() && IsTextEmpty(kIdEventList)) return;
    AppendLine(kIdEventList, text);
}

void CZantorDlg::ShowClientCount(int count) { SetText(kIdClientCount, std::to_string(count)); }

void CZantorDlg::ShowGameCount(int count) { SetText(kIdGameCount, std::to_string(count)); }

void CZantorDlg::ShowError(std::string_view text) { MessageBox(text, kServerErrorCaption); }

void CZantorDlg::ShowLocalAddress(std::string_view text) { SetText(kIdLocalAddress, text); }

std::string CZantorDlg::GetPortText() const { return GetText(kIdPort); }

void CZantorDlg::SetPortText(std::string_view text) { SetText(kIdPort, text); }

void CZantorDlg::EnablePortField(bool enabled) { Enable(kIdPort, enabled); }

void CZantorDlg::EnableServerButton(bool enabled) { Enable(kIdEnableServer, enabled); }

}  // namespace game::server
