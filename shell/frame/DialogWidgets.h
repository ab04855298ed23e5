#pragma once
// The Qt side of a DialogWindow: the QDialog built from the template, its controls, its timers
// and its keyboard rules. Private to the frame; window classes never include it.

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include "shell/frame/CentredPlacement.h"
#include "shell/frame/DialogTemplate.h"

class QTimer;
class QWidget;

namespace shell {

class DialogWindow;
class DialogWidgets;

// "\r\n" in the programs' texts, '\n' in Qt's multi-line widgets.
QString ToQString(std::string_view text);
std::string FromQString(const QString& text);

// Dialog units to pixels for one font: x by the mean advance of the 52 letters A-Z a-z / 4,
// y by the font height / 8. At a fractional device pixel ratio (1.5x) every result lands on a
// whole device pixel, so one-pixel frames are not cut in half at a control's edge.
struct DialogUnits {
    double baseX = 0;
    double baseY = 0;
    double devicePixelRatio = 1;
    int X(int du) const;
    int Y(int du) const;
    // A control's extent from its two edges, so that controls which end where the window ends
    // do not overrun it by a rounding.
    int Width(int x, int width) const { return X(x + width) - X(x); }
    int Height(int y, int height) const { return Y(y + height) - Y(y); }

private:
    int OnDevicePixel(double pixels) const;
};

// The dialog itself: a close request and the keys Escape and Enter become the frame's commands.
class FrameDialog final : public QDialog {
public:
    explicit FrameDialog(DialogWidgets& owner);

    void reject() override;
    void accept() override;

protected:
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DialogWidgets& owner_;
    bool focusMarkGiven_ = false;
};

class DialogWidgets {
public:
    DialogWidgets(DialogWindow& window, const DialogTemplate& dialogTemplate);
    ~DialogWidgets();
    DialogWidgets(const DialogWidgets&) = delete;
    DialogWidgets& operator=(const DialogWidgets&) = delete;

    // Creates the dialog and every control of the template, and starts the timers that were
    // requested before the window existed.
    void Build();
    bool IsBuilt() const { return dialog_ != nullptr; }
    // Moves the dialog to its place and gives the first tab stop the focus, with its focus mark.
    void PrepareToShow();
    // A centred window is centred again, frame and title bar included, whenever the window
    // manager's frame around it changes, until the user moves it (see CentredPlacement).
    void CentreAgainIfReframed();
    void Show();
    int Exec();
    // Stops every timer and ends the modal run (or hides the dialog when none is running).
    void End(int code);
    // Deletes the dialog and its controls, and the timers.
    void Release();

    // One modal box with a single OK button, shared by the window's message box service and the
    // start-up warning. While DialogWindow's message box handler is set, it gets the call instead.
    static void ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption, QMessageBox::Icon icon);

    // Gives the control the name and value a screen reader reads (AccessibleText.h), from its
    // template row and what it shows now; called again whenever its text changes.
    void UpdateAccessibleText(int controlId);

    // Before the control with the focus is disabled: Qt would hand the focus on to the next
    // control in the tab order, whatever it is (in most windows a button that ends the program).
    void MoveFocusBeforeDisabling(int controlId);
    void SetFocus(int controlId);
    int FocusedControl() const;
    void Announce(int controlId, const QString& text);

    QDialog* Dialog() const { return dialog_.get(); }
    QWidget* Control(int controlId) const;
    const ControlSpec* SpecOf(int controlId) const;
    const DialogUnits& Units() const { return units_; }

    void StartTimer(int timerId, int periodMs);
    void StopTimer(int timerId);
    bool IsTimerRunning(int timerId) const;

    // The frame's commands, whatever triggered them.
    void Command(int controlId);
    // Escape and Enter; true when the key was taken.
    bool HandleKey(QObject* receiver, int key);

private:
    struct BuiltControl {
        const ControlSpec* controlSpec;
        QWidget* widget;  // owned by the dialog
    };
    struct TimerSlot {
        int periodMs = 0;
        bool running = false;
        bool ticking = false;  // its handler runs now; a tick arriving meanwhile is dropped
        std::unique_ptr<QTimer> timer;
    };

    QWidget* CreateControl(const ControlSpec& controlSpec);
    // The first enabled tab stop after the widget in tab order, wrapping, that is not a push
    // button; null when there is none.
    QWidget* NextFieldAfter(const QWidget* widget) const;
    static void ApplyAccessibleText(const BuiltControl& control);
    void FitLabel(const BuiltControl& label);
    void CentreOnScreen();
    void StartSlot(int timerId, TimerSlot& slot);
    void Tick(int timerId);
    void StopAllTimers();

    DialogWindow& window_;
    const DialogTemplate& template_;
    std::unique_ptr<FrameDialog> dialog_;
    std::vector<BuiltControl> controls_;
    std::map<int, TimerSlot> timers_;
    DialogUnits units_;
    CentredPlacement placement_;
};

}  // namespace shell
