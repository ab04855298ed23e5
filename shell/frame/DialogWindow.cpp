/*
 * Carries out the window's services on Qt widgets and keeps the record of how far its life has
 * gone. Most calls look a control up by identifier in widgets_, cast it to the Qt class that fits
 * the service, and convert text between UTF-8 strings and QString. Create(), RunModal() and
 * Destroy() run the program's hooks in order around the widgets' building and release. The flags
 * cancelHeld_, ended_ and destroyed_ decide what still happens: once ended_ is set the window is
 * not shown and no timer is started.
 */
#include "shell/frame/DialogWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "shell/frame/DialogWidgets.h"

namespace shell {
namespace {

// The programs separate lines by "\r\n"; Qt's multi-line editor by '\n'.
const QString kProgramLineBreak = QStringLiteral("\r\n");
const QString kWidgetLineBreak = QStringLiteral("\n");

// "a\r\nb" becomes "a\nb"; a lone '\n' in the program's text passes through unchanged.
QString ToWidgetLines(std::string_view text) { return ToQString(text).replace(kProgramLineBreak, kWidgetLineBreak); }

// Turns every '\n' into "\r\n", so a text set with lone '\n' breaks reads back with "\r\n" and may
// be longer than what was set.
std::string FromWidgetLines(QString text) { return FromQString(text.replace(kWidgetLineBreak, kProgramLineBreak)); }

// Where a new entry of a sorted list goes: after every entry that is not greater, ignoring case.
int SortedPosition(const QListWidget& list, const QString& text) {
    int position = 0;
    // Adding "ALPHA" to "Alpha", "beta" gives 1: equal entries are passed, so they keep the order
    // they were added in. The scan stops at the first greater entry, so it relies on the list
    // being in order already; ListInsert() can break that order.
    while (position < list.count() && QString::compare(list.item(position)->text(), text, Qt::CaseInsensitive) <= 0) {
        ++position;
    }
    return position;
}

}  // namespace

// One handler for the whole process, shared by all windows and created on first use. It is
// returned by reference so that the setter can replace it.
DialogWindow::MessageBoxHandler& DialogWindow::Handler() {
    static MessageBoxHandler handler;
    return handler;
}

void DialogWindow::SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

// The template is kept by reference and must outlive the window. The widgets receive *this before
// the derived class is constructed, when a virtual call would not yet reach the program's hooks.
DialogWindow::DialogWindow(const DialogTemplate& dialogTemplate)
    : template_(dialogTemplate), widgets_(std::make_unique<DialogWidgets>(*this, dialogTemplate)) {}

// Only releases the widgets: a destructor must not reach into the derived class, whose part of
// the object is already gone. The destruction hook runs in Destroy().
DialogWindow::~DialogWindow() = default;

// --- Text and state of controls ----------------------------------------------------------------

void DialogWindow::SetText(int controlId, std::string_view text) {
    QWidget* widget = widgets_->Control(controlId);
    // The classes tested do not derive from one another, so at most one branch matches. An unknown
    // identifier gives a null widget, on which each cast yields null.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        edit->setPlainText(ToWidgetLines(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(ToQString(text));
        // A text too long for its field shows its beginning, not its end.
        line->setCursorPosition(0);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(ToQString(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(ToQString(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(ToQString(text));
    }
    // Reached whichever branch ran, so the accessible text follows the new text.
    widgets_->UpdateAccessibleText(controlId);
}

// An unknown identifier and a control without text both give an empty string; the result cannot
// tell them apart.
std::string DialogWindow::GetText(int controlId) const {
    QWidget* widget = widgets_->Control(controlId);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return FromWidgetLines(edit->toPlainText());
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return FromQString(line->text());
    if (auto* button = qobject_cast<QPushButton*>(widget)) return FromQString(button->text());
    if (auto* label = qobject_cast<QLabel*>(widget)) return FromQString(label->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return FromQString(group->title());
    return {};
}

void DialogWindow::Enable(int controlId, bool enabled) {
    QWidget* widget = widgets_->Control(controlId);
    if (!widget) return;
    // Must come before setEnabled(false): disabling the focused widget makes Qt pass the focus on
    // by itself, and FocusInsteadOf() would be asked too late.
    if (!enabled) widgets_->MoveFocusBeforeDisabling(controlId);
    widget->setEnabled(enabled);
}

void DialogWindow::SetFocus(int controlId) { widgets_->SetFocus(controlId); }

int DialogWindow::FocusedControl() const { return widgets_->FocusedControl(); }

void DialogWindow::Announce(int controlId, std::string_view text) { widgets_->Announce(controlId, ToQString(text)); }

// Qt also counts a widget as disabled while its parent is, so this can be false after
// Enable(controlId, true).
bool DialogWindow::IsEnabled(int controlId) const {
    const QWidget* widget = widgets_->Control(controlId);
    return widget && widget->isEnabled();
}

void DialogWindow::AppendLine(int controlId, std::string_view text) {
    // appendPlainText adds one block at the end without touching the rest of the document; on
    // an empty document the text becomes its first line.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widgets_->Control(controlId))) {
        edit->appendPlainText(ToWidgetLines(text));
    }
}

bool DialogWindow::IsTextEmpty(int controlId) const {
    QWidget* widget = widgets_->Control(controlId);
    // Asks the document itself, which avoids copying and converting the whole text as GetText()
    // would.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->document()->isEmpty();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text().isEmpty();
    return GetText(controlId).empty();
}

// --- Lists ------------------------------------------------------------------------------------

namespace {
// Null for an unknown identifier and for a control that is not a list; the list services test for
// it before they touch the list.
QListWidget* ListOf(const DialogWidgets& widgets, int listId) {
    return qobject_cast<QListWidget*>(widgets.Control(listId));
}
}  // namespace

int DialogWindow::ListAdd(int listId, std::string_view text) {
    QListWidget* list = ListOf(*widgets_, listId);
    const ControlSpec* controlSpec = widgets_->SpecOf(listId);
    if (!list || !controlSpec) return -1;
    const QString entry = ToQString(text);
    // Without kSorted the position is the count before the insertion: the fourth entry gets 3.
    const int position = (controlSpec->style & kSorted) ? SortedPosition(*list, entry) : list->count();
    list->insertItem(position, entry);
    return position;
}

int DialogWindow::ListInsert(int listId, int position, std::string_view text) {
    QListWidget* list = ListOf(*widgets_, listId);
    if (!list) return -1;
    // -1 appends, as the count does.
    if (position < 0) position = list->count();
    // A position equal to the count is valid and appends: with three entries, 3 is accepted and 4
    // adds nothing. This keeps the returned position equal to the entry's real row.
    if (position > list->count()) return -1;
    list->insertItem(position, ToQString(text));
    return position;
}

int DialogWindow::ListCount(int listId) const {
    const QListWidget* list = ListOf(*widgets_, listId);
    return list ? list->count() : 0;
}

void DialogWindow::ListDelete(int listId, int position) {
    QListWidget* list = ListOf(*widgets_, listId);
    // takeItem() hands the item over to the caller, so it has to be deleted here. Later entries
    // move up by one position.
    if (list && position >= 0 && position < list->count()) delete list->takeItem(position);
}

void DialogWindow::ListClear(int listId) {
    if (QListWidget* list = ListOf(*widgets_, listId)) list->clear();
}

int DialogWindow::ListSelection(int listId) const {
    const QListWidget* list = ListOf(*widgets_, listId);
    if (!list) return -1;
    // Goes by the selected items and not by the current row, because clearSelection() in
    // ListSelect() leaves the current row in place.
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

void DialogWindow::ListSelect(int listId, int position) {
    QListWidget* list = ListOf(*widgets_, listId);
    if (!list) return;
    if (position < 0 || position >= list->count()) {
        list->clearSelection();
        return;
    }
    list->setCurrentRow(position, QItemSelectionModel::ClearAndSelect);
}

std::string DialogWindow::ListText(int listId, int position) const {
    const QListWidget* list = ListOf(*widgets_, listId);
    if (!list || position < 0 || position >= list->count()) return {};
    return FromQString(list->item(position)->text());
}

// --- Boxes, timers, cancel ----------------------------------------------------------------------

void DialogWindow::MessageBox(std::string_view text, std::string_view caption) {
    // After Destroy() the widgets are released, so the box gets no owner. During OnDestroy() the
    // flag is not set yet and the window still owns it.
    QWidget* owner = destroyed_ ? nullptr : widgets_->Dialog();
    DialogWidgets::ShowMessageBox(owner, text, caption, QMessageBox::NoIcon);
}

// LookupLocalAddress() calls this and then RequestCancel(), so the user closes the box before the
// window is cancelled.
void DialogWindow::ShowLookupFailure(std::string_view text, std::string_view caption) { MessageBox(text, caption); }

void DialogWindow::StartTimer(int timerId, int periodMs) {
    // An ended window delivers no more ticks, so a timer started afterwards never runs.
    if (ended_ || destroyed_) return;
    widgets_->StartTimer(timerId, periodMs);
}

void DialogWindow::StopTimer(int timerId) { widgets_->StopTimer(timerId); }

bool DialogWindow::IsTimerRunning(int timerId) const { return widgets_->IsTimerRunning(timerId); }

void DialogWindow::Cancel() {
    if (!widgets_->IsBuilt()) {
        // The window does not exist yet: hold the cancel; Create() then builds nothing.
        cancelHeld_ = true;
        // Set here and not through EndWith(), as there is no dialog to close. RunModal() then
        // returns Cancel, and StartTimer() does nothing from now on.
        ended_ = true;
        result_ = DialogResult::Cancel;
        return;
    }
    EndWith(DialogResult::Cancel);
}

void DialogWindow::EndWith(DialogResult result) {
    // The first result stands: a Cancel() after Ok changes nothing.
    if (ended_) return;
    // Set before End(), so that a call coming back here while the dialog closes returns at once.
    ended_ = true;
    result_ = result;
    widgets_->End(result == DialogResult::Ok ? QDialog::Accepted : QDialog::Rejected);
}

// --- Life -------------------------------------------------------------------------------------

bool DialogWindow::Create() {
    if (cancelHeld_ || destroyed_) return false;
    // A repeated call neither builds again nor runs OnInitDialog() a second time; it just tells
    // whether the window is still open.
    if (widgets_->IsBuilt()) return !ended_;
    widgets_->Build();
    OnInitDialog();
    // OnInitDialog() may have called Cancel(), which ends the window before it was prepared or
    // shown.
    if (ended_) return false;
    widgets_->PrepareToShow();
    return true;
}

void DialogWindow::Show() {
    if (widgets_->IsBuilt() && !ended_) widgets_->Show();
}

DialogResult DialogWindow::RunModal() {
    // A cancel held from construction or made in OnInitDialog() has set ended_, so the stored
    // result is returned without entering the loop.
    if (!Create()) return ended_ ? result_ : DialogResult::Failed;
    widgets_->Exec();
    // The answer is what EndWith() stored; the dialog's own return code is not used.
    return result_;
}

bool DialogWindow::HasEnded() const { return ended_; }

void DialogWindow::Destroy() {
    if (destroyed_) return;
    if (!ended_) EndWith(DialogResult::Cancel);
    // Runs after the window has ended but before Release(), so the hook can still read its
    // controls.
    OnDestroy();
    destroyed_ = true;
    widgets_->Release();
}

void* DialogWindow::NativeWindow() const { return widgets_->Dialog(); }

// The pointer was a QWidget* when it became void*, so cast it back to QWidget* first and from
// there to the control's class.
void* DialogWindow::NativeControl(int controlId) const { return widgets_->Control(controlId); }

}  // namespace shell
