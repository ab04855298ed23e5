#pragma once
// The main window frame every program stands on: one modal dialog built from a DialogTemplate,
// with the hooks where the program's own code runs and the window services that code calls.
// No Qt in this header: the widgets live behind the implementation, so window classes and their
// views stay plain C++.
//
// Life of a window (see DialogApplication.h for the whole start-up):
//   constructor of the derived class, then OnConstruct()  -- the window does not exist yet;
//   RunModal(): build widgets, OnInitDialog(), show, dispatch commands, timers and keys;
//   OnDestroy() exactly once, however the window ended; then the object is deleted.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/frame/DialogTemplate.h"
#include "shell/net/LocalAddress.h"

namespace shell {

class DialogWidgets;  // the Qt side, private to the frame

enum class DialogResult { Ok, Cancel, Failed };

class DialogWindow : public virtual LookupFailureSink {
public:
    explicit DialogWindow(const DialogTemplate& dialogTemplate);
    ~DialogWindow() override;
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // --- Hooks: what a program supplies. ---
    // Construction hook: set-up that needs no window. A Cancel() here is held: the window is
    // then never created.
    virtual void OnConstruct() {}
    // Initialisation hook: the controls exist, the window is not shown yet. A Cancel() here ends
    // the window before it is shown.
    virtual void OnInitDialog() {}
    // One call per click of a push button (mouse, Space or Enter), with the button's identifier.
    // Identifiers 1 (OK) and 2 (cancel) end the window unless the program handles them here and
    // returns true.
    virtual bool OnCommand(int controlId) {
        (void)controlId;
        return false;
    }
    // Every tick of every timer of the window.
    virtual void OnTimer(int timerId) { (void)timerId; }
    // Destruction hook: runs once, after the window ended or was never created.
    virtual void OnDestroy() {}
    // Where the keyboard focus goes when the control that has it is about to be disabled: the
    // control the window names, when it can take the focus. kNoControlId (and a control that
    // cannot take it) leaves it to the frame: the next enabled tab stop that is not a push
    // button, else no control. Qt alone would pass it to the next tab stop, often a Done button
    // one key press from ending the program; the frame's own choice is never a push button.
    virtual int FocusInsteadOf(int disabledControlId) const {
        (void)disabledControlId;
        return kNoControlId;
    }

    // --- Window services. Controls are addressed by their template identifier; an unknown
    // identifier, or a service that does not fit the control's kind, does nothing. Texts are
    // UTF-8; multi-line edits take and give their lines separated by "\r\n". ---
    void SetText(int controlId, std::string_view text);
    std::string GetText(int controlId) const;
    // Disabling the control that has the focus first moves the focus (FocusInsteadOf).
    void Enable(int controlId, bool enabled);
    bool IsEnabled(int controlId) const;
    // Gives the control the keyboard focus, with its focus mark; one that is disabled, unknown,
    // or never takes the focus (a label, a group box) does nothing. In a window that is not
    // active the control gets the focus when the window does.
    void SetFocus(int controlId);
    // The control that has the window's focus, or kNoControlId.
    int FocusedControl() const;
    // Tells a screen reader the text as news of the control, which it speaks when that control
    // has the focus: the control's description becomes the text, and the change is reported
    // even when the text is the same as before. Nothing is shown.
    void Announce(int controlId, std::string_view text);
    // Adds the text as a new last line of a multi-line edit (a line break first when the edit
    // already holds text), at a cost that does not grow with the edit's length.
    void AppendLine(int controlId, std::string_view text);
    // True when the control's text is empty; O(1) for multi-line edits.
    bool IsTextEmpty(int controlId) const;

    // Both return the entry's position, or -1 when nothing was added. A sorted list puts the
    // entry after every entry that is not greater, ignoring case; ListInsert never sorts, and
    // the count or -1 appends.
    int ListAdd(int listId, std::string_view text);
    int ListInsert(int listId, int position, std::string_view text);
    int ListCount(int listId) const;
    void ListDelete(int listId, int position);
    void ListClear(int listId);
    int ListSelection(int listId) const;  // -1 when nothing is selected
    void ListSelect(int listId, int position);
    std::string ListText(int listId, int position) const;

    // A modal box with the text, the caption, one OK button and no icon, owned by the window
    // when it exists. Timers keep ticking while it is open; their handler runs nested here.
    void MessageBox(std::string_view text, std::string_view caption);
    // Starting a running timer restarts it with the new period. A timer started before the
    // window exists (in OnConstruct) is noted and starts when Create() builds the window, before
    // OnInitDialog; one started after the window ended never runs. Once the window ends, every
    // timer stops. A tick that comes while the same timer's handler still runs (nested in a
    // message box) is dropped; the other timers go on ticking inside the box.
    void StartTimer(int timerId, int periodMs);
    void StopTimer(int timerId);
    bool IsTimerRunning(int timerId) const;
    void Cancel();

    // --- LookupFailureSink: the local address lookup reports through the window. ---
    void ShowLookupFailure(std::string_view text, std::string_view caption) override;
    void RequestCancel() override { Cancel(); }

    // --- Driven by the frame (and by window tests). ---
    // Builds the widgets, runs OnInitDialog. False if the window ended during it (or a cancel
    // was held from construction), in which case nothing is shown.
    bool Create();
    // Shows the created window without a nested loop (tests); RunModal shows and waits.
    void Show();
    DialogResult RunModal();
    bool HasEnded() const;
    // Runs OnDestroy once; later calls do nothing. Closes the window if still open.
    void Destroy();

    const DialogTemplate& Template() const { return template_; }
    // The Qt widget of the window (a QDialog*) or of one control, for tests and screenshots;
    // null before Create().
    void* NativeWindow() const;
    void* NativeControl(int controlId) const;

    // Test seam: while set, MessageBox() calls this instead of opening a box.
    using MessageBoxHandler = std::function<void(std::string_view text, std::string_view caption)>;
    static void SetMessageBoxHandler(MessageBoxHandler handler);

private:
    friend class DialogWidgets;
    void EndWith(DialogResult result);
    static MessageBoxHandler& Handler();

    const DialogTemplate& template_;
    std::unique_ptr<DialogWidgets> widgets_;
    bool cancelHeld_ = false;
    bool ended_ = false;
    bool destroyed_ = false;
    DialogResult result_ = DialogResult::Failed;
};

}  // namespace shell
