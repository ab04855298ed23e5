#include "game/client/QuilletDlg.h"

#include "game/client/QuilletControls.h"
#include "game/client/QuilletTemplate.h"

namespace game::client {

QuilletDlg::QuilletDlg(ClientEnvironment environment) : DialogWindow(QuilletTemplate()), core_(*this, environment) {}

// A failure has ended the window already (its message shown).
void QuilletDlg::OnConstruct() { static_cast<void>(core_.OpenDirectorySocket()); }

void QuilletDlg::OnInitDialog() { core_.Start(); }

bool QuilletDlg::OnCommand(int controlId) {
    if (controlId == kIdDone) {
        core_.Leave();
    } else if (controlId == kIdRegisterAlias) {
        core_.OnRegisterAlias();
    } else if (controlId == kIdSelectPlayer) {
        core_.OnSelectPlayer();
    } else if (controlId >= kIdFirstCell && controlId <= kIdLastCell) {
        core_.OnCell(controlId - kIdFirstCell);
    } else {
        return false;  // OK and cancel end the window through the frame
    }
    return true;
}

void QuilletDlg::OnTimer(int timerId) { core_.OnTimer(timerId); }

void QuilletDlg::OnDestroy() { core_.Close(); }

void QuilletDlg::ClearList() {
    ListClear(kIdPlayerList);
    entries_.clear();
}

void QuilletDlg::AddListEntry(std::string_view text) {
    const int position = ListAdd(kIdPlayerList, text);
    if (position >= 0 && static_cast<std::size_t>(position) <= entries_.size()) {
        entries_.insert(entries_.begin() + position, std::string(text));
    }
}

void QuilletDlg::SelectFirstEntry() {
    if (ListCount(kIdPlayerList) > 0) ListSelect(kIdPlayerList, 0);
}

std::optional<std::string> QuilletDlg::SelectedEntry() const {
    const int selected = ListSelection(kIdPlayerList);
    if (selected < 0 || static_cast<std::size_t>(selected) >= entries_.size()) return std::nullopt;
    return entries_[static_cast<std::size_t>(selected)];
}

}  // namespace game::client
