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
        // Until the game starts, the one thing to hear is its status; a missing choice has its
        // box, and the focus stays.
        const bool chosen = SelectedEntry().has_value();
        core_.OnSelectPlayer();
        if (chosen && !HasEnded()) SetFocus(kIdGameStatus);
    } else if (controlId >= kIdFirstCell && controlId <= kIdLastCell) {
        core_.OnCell(controlId - kIdFirstCell);
    } else {
        return false;  // OK and cancel end the window through the frame
    }
    return true;
}

void QuilletDlg::OnTimer(int timerId) { core_.OnTimer(timerId); }

void QuilletDlg::OnDestroy() { core_.Close(); }

// A marked cell hands the focus to the move status, which the core sets next; the other controls
// that close behind the user (the connection fields, the alias, the two choice buttons) to the
// game status, until the next control of use opens.
int QuilletDlg::FocusInsteadOf(int disabledControlId) const {
    if (disabledControlId >= kIdFirstCell && disabledControlId <= kIdLastCell) return kIdMoveStatus;
    return kIdGameStatus;
}

void QuilletDlg::SetText(int controlId, std::string_view text) {
    DialogWindow::SetText(controlId, text);
    // While the opponent moves, the focus is where "Opponent's Move" is read. "Your Move" comes
    // before the empty cells open, which then take the focus (Enable).
    if (controlId == kIdMoveStatus && text == kOpponentsMoveText) SetFocus(kIdMoveStatus);
}

void QuilletDlg::Enable(int controlId, bool on) {
    DialogWindow::Enable(controlId, on);
    if (!on) return;
    if (controlId == kIdAlias || controlId == kIdPlayerList) {
        SetFocus(controlId);
    } else if (controlId >= kIdFirstCell && controlId <= kIdLastCell) {
        // The cells open in board order: the first one to open is the first empty cell.
        const int focused = FocusedControl();
        if (focused < kIdFirstCell || focused > kIdLastCell || !IsEnabled(focused)) SetFocus(controlId);
    }
}

void QuilletDlg::ClearList() {
    ListClear(kIdPlayerList);
    entries_.clear();
}

void QuilletDlg::AddListEntry(std::string_view text) {
    const int position = ListAdd(kIdPlayerList, text);
    // The sorted list decides the row, so the copy goes in at the position it reports; adding at
    // the end of entries_ would pair rows with the wrong names.
    if (position >= 0 && static_cast<std::size_t>(position) <= entries_.size()) {
        entries_.insert(entries_.begin() + position, std::string(text));
    }
}

void QuilletDlg::SelectFirstEntry() {
    if (ListCount(kIdPlayerList) > 0) ListSelect(kIdPlayerList, 0);
}

std::optional<std::string> QuilletDlg::SelectedEntry() const {
    const int selected = ListSelection(kIdPlayerList);
    // A negative index means no row is selected; the upper bound keeps the lookup inside entries_.
    if (selected < 0 || static_cast<std::size_t>(selected) >= entries_.size()) return std::nullopt;
    return entries_[static_cast<std::size_t>(selected)];
}

}  // namespace game::client
