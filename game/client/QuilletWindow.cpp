/*
 * Passes the frame's window events to logic_ and carries out view calls on the window's own
 * controls through the nested View. Construction opens the directory socket, initialisation starts
 * the logic, and destruction closes it; between these, timer ticks and button commands are handed
 * on. View keeps a reference to the window and its own copy of the list entries, which has to
 * change together with the list box.
 */
#include "game/client/QuilletWindow.h"

#include "game/client/QuilletControls.h"
#include "game/client/QuilletTemplate.h"

namespace game::client {

// Members are constructed in the order of their declaration, so view_ is ready before logic_
// receives it, and it is destroyed after logic_.
QuilletWindow::QuilletWindow(ClientEnvironment environment)
    : DialogWindow(QuilletTemplate()), view_(*this), logic_(view_, environment) {}

void QuilletWindow::OnConstruct() { logic_.OpenDirectorySocket(); }

void QuilletWindow::OnInitDialog() { logic_.Start(); }

bool QuilletWindow::OnCommand(int controlId) {
    if (controlId == kDoneButton) {
        logic_.Leave();
    } else if (controlId == kRegisterButton) {
        logic_.OnRegisterAlias();
    } else if (controlId == kSelectButton) {
        logic_.OnSelectPlayer();
    } else if (controlId >= kFirstCellButton && controlId <= kLastCellButton) {
        // The logic counts cells from 0, so the button's id is reduced by that of the first cell.
        logic_.OnCell(controlId - kFirstCellButton);
    } else {
        return false;  // OK and cancel end the window through the frame
    }
    return true;
}

void QuilletWindow::OnTimer(int timerId) { logic_.OnTimer(timerId); }

void QuilletWindow::OnDestroy() { logic_.Close(); }

void QuilletWindow::View::SetText(int controlId, std::string_view text) { window_.SetText(controlId, text); }

std::string QuilletWindow::View::GetText(int controlId) const { return window_.GetText(controlId); }

void QuilletWindow::View::Enable(int controlId, bool on) { window_.Enable(controlId, on); }

void QuilletWindow::View::ClearList() {
    // Both are emptied together; a leftover copy would make row 0 of the next list stand for an
    // old name.
    window_.ListClear(kPlayerListBox);
    entries_.clear();
}

void QuilletWindow::View::AddListEntry(std::string_view text) {
    const int position = window_.ListAdd(kPlayerListBox, text);
    // A position equal to the size is valid and appends. Anything outside the range is not copied,
    // since an iterator beyond the end must not be formed.
    if (position >= 0 && static_cast<std::size_t>(position) <= entries_.size()) {
        entries_.insert(entries_.begin() + position, std::string(text));
    }
}

void QuilletWindow::View::SelectFirstEntry() {
    // An empty list has no row 0 to select.
    if (window_.ListCount(kPlayerListBox) > 0) window_.ListSelect(kPlayerListBox, 0);
}

std::optional<std::string> QuilletWindow::View::SelectedEntry() const {
    const int selected = window_.ListSelection(kPlayerListBox);
    // Checked before the cast is used as an index, because a negative value would turn into a huge
    // unsigned one.
    if (selected < 0 || static_cast<std::size_t>(selected) >= entries_.size()) return std::nullopt;
    return entries_[static_cast<std::size_t>(selected)];
}

void QuilletWindow::View::ShowMessage(std::string_view text, std::string_view caption) {
    window_.MessageBox(text, caption);
}

void QuilletWindow::View::StartTimer(int timerId, int periodMs) { window_.StartTimer(timerId, periodMs); }

void QuilletWindow::View::StopTimer(int timerId) { window_.StopTimer(timerId); }

// Ends the window by the frame's cancel path, the same call a cancel would make.
void QuilletWindow::View::EndWindow() { window_.Cancel(); }

}  // namespace game::client
