#include "game/server/ZantorDlg.h"

#include <utility>

#include "game/protocol/DirectoryDatagram.h"
#include "game/server/ZantorControls.h"
#include "game/server/ZantorTemplate.h"

namespace game::server {

CZantorDlg::CZantorDlg(ZantorEnvironment environment)
    : shell::DialogWindow(ZantorTemplate()), environment_(std::move(environment)), core_(*this, environment_.server) {}

void CZantorDlg::OnConstruct() {
    // Without the registration socket the server could never be found: end before the window
    // is shown, without a message.
    if (!core_.OpenDirectorySocket()) Cancel();
}

void CZantorDlg::OnInitDialog() {
    // A failed lookup has shown its box and asked for the cancel.
    const std::optional<shell::Ipv4Address> address =
        shell::LookupLocalAddress(environment_.localAddress, *this, kLookupFailureCaption);
    if (!address) return;
    core_.SetListenAddress(*address);
    SetText(kIdPort, std::to_string(kDefaultGamePort));
    SetText(kIdLocalAddress, shell::FormatDotted(*address));
    Enable(kIdPort, true);
    Enable(kIdEnableServer, true);
    ShowClientCount(core_.ConnectedCount());
    ShowGameCount(core_.GameCount());
}

bool CZantorDlg::OnCommand(int controlId) {
    switch (controlId) {
        case kIdEnableServer: core_.EnableServer(); return true;
        case kIdClearEventList: SetText(kIdEventList, ""); return true;
        case kIdShutdownServer:
            core_.CloseAllConnections();
            Cancel();
            return true;
        default: return false;
    }
}

void CZantorDlg::OnTimer(int timerId) {
    if (timerId == kPollTimerId) {
        core_.PollConnections();
    } else if (timerId == kRegistrationTimerId) {
        core_.RegisterWithDirectory();
    }
}

void CZantorDlg::OnDestroy() { core_.CloseAllConnections(); }

void CZantorDlg::AppendEvent(std::string_view text) {
    // Only the new line is added: the list grows without limit, so rewriting it would make every
    // line cost more than the one before.
    if (text.empty() && IsTextEmpty(kIdEventList)) return;
    AppendLine(kIdEventList, text);
}

void CZantorDlg::ShowClientCount(int count) { SetText(kIdClientCount, std::to_string(count)); }

void CZantorDlg::ShowGameCount(int count) { SetText(kIdGameCount, std::to_string(count)); }

void CZantorDlg::ShowError(std::string_view text) { MessageBox(text, kServerErrorCaption); }

std::string CZantorDlg::GetPortText() const { return GetText(kIdPort); }

void CZantorDlg::EnablePortField(bool enabled) { Enable(kIdPort, enabled); }

void CZantorDlg::EnableServerButton(bool enabled) { Enable(kIdEnableServer, enabled); }

}  // namespace game::server
