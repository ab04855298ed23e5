// Window tests of the dialog frame: keys, commands, lifecycle, timers, lists, layout, start-up.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "shell/frame/DialogApplication.h"
#include "shell/frame/DialogWindow.h"
#include "tests/support/WindowCleanup.h"

using namespace shell;

namespace {

// Tests look controls up by these ids, so an id must be unique within its template. The plain and
// the default template both use kEdit, which is harmless because one window is built from one
// template.
constexpr int kEdit = 10;
constexpr int kInsideButton = 11;
constexpr int kPlainEdit = 12;  // not a tab stop
constexpr int kSortedList = 13;
constexpr int kPlainList = 14;
constexpr int kLog = 15;
constexpr int kLastButton = 16;
constexpr int kMeasured = 17;  // 100 x 50 dialog units
constexpr int kFirstDefault = 20;
constexpr int kSecondDefault = 21;
constexpr int kOtherButton = 22;

// The order of the rows matters: the tab stops kEdit, kInsideButton, kSortedList, kLog and
// kLastButton are expected to receive the focus in this order. kPlainEdit and kPlainList have no
// kTabStop, so Tab must pass them. No row has kDefaultButton, which is what makes Enter in a field
// mean kIdOk here.
constexpr ControlSpec kPlainControls[] = {
    {kNoControlId, ControlKind::GroupBox, "Group", 5, 5, 150, 60, kNoStyle},
    {kEdit, ControlKind::Edit, "", 10, 15, 60, 12, kTabStop | kAutoHorizontalScroll},
    {kInsideButton, ControlKind::PushButton, "Inside", 80, 15, 50, 14, kTabStop},
    {kNoControlId, ControlKind::Label, "A label", 10, 35, 40, 8, kNoStyle},
    {kNoControlId, ControlKind::Label, "Another", 60, 35, 40, 8, kNoStyle},
    {kPlainEdit, ControlKind::Edit, "", 10, 70, 60, 12, kNoStyle},
    {kSortedList, ControlKind::ListBox, "", 10, 90, 80, 40, kTabStop | kSorted},
    {kPlainList, ControlKind::ListBox, "", 100, 90, 80, 40, kNoStyle},
    {kLog, ControlKind::Edit, "", 10, 135, 150, 40, kTabStop | kMultiline | kReadOnly | kVerticalScroll},
    {kLastButton, ControlKind::PushButton, "Last", 170, 10, 50, 14, kTabStop},
    {kMeasured, ControlKind::Label, "Measured", 170, 30, 100, 50, kNoStyle},
};
// The runs of spaces in the title are deliberate test data: windowFrameFromTemplate() expects them
// back unchanged. The flag after the size is false, and the window is expected to have no close
// button.
constexpr DialogTemplate kPlainTemplate{900,   "Frame  test   window",   300,           190,
                                        false, WindowPlacement::Centred, kPlainControls};

// Two rows carry kDefaultButton, and "Other", which does not, stands before them. This lets the
// tests tell apart a click on the focused button, on the first default button and on the second
// one when the first is disabled.
constexpr ControlSpec kDefaultControls[] = {
    {kEdit, ControlKind::Edit, "", 10, 10, 60, 12, kTabStop},
    {kOtherButton, ControlKind::PushButton, "Other", 10, 30, 50, 14, kTabStop},
    {kFirstDefault, ControlKind::PushButton, "First", 70, 30, 50, 14, kTabStop | kDefaultButton},
    {kSecondDefault, ControlKind::PushButton, "Second", 130, 30, 50, 14, kTabStop | kDefaultButton},
};
// Unlike the plain template, this one asks for a close button and for a place at the template's
// origin, which placementFromTemplate() expects to be (0, 0).
constexpr DialogTemplate kDefaultTemplate{
    901, "Defaults", 200, 60, true, WindowPlacement::AtTemplateOrigin, kDefaultControls};

constexpr int kNamedField = 30;
constexpr int kNamedList = 31;
constexpr int kCell = 32;
constexpr int kPlainButton = 33;
constexpr int kUnnamedField = 34;

// Fields, a list and a cell named by the table, beside controls that keep their own text.
constexpr ControlSpec kNamedControls[] = {
    {kNoControlId, ControlKind::Label, "Port:", 10, 10, 40, 8, kNoStyle},
    {kNamedField, ControlKind::Edit, "", 55, 8, 40, 12, kEditFieldStyle, "Port:"},
    {kNoControlId, ControlKind::GroupBox, "Players", 5, 25, 100, 60, kNoStyle},
    {kNamedList, ControlKind::ListBox, "", 10, 35, 90, 45, kTabStop, "Players"},
    {kCell, ControlKind::PushButton, "", 110, 10, 29, 25, kTabStop | kFlat, "row 1, column 1"},
    {kPlainButton, ControlKind::PushButton, "Enable", 110, 40, 50, 14, kTabStop},
    {kUnnamedField, ControlKind::Edit, "", 110, 60, 40, 12, kEditFieldStyle},
};
constexpr DialogTemplate kNamedTemplate{902, "Named", 170, 90, false, WindowPlacement::Centred, kNamedControls};

// What the accessibility layer hands a screen reader for a widget.
QString AccessibleText(QWidget* widget, QAccessible::Text which) {
    // Qt returns null for an object it has no interface for. The marker text keeps that case apart
    // from an empty name or description, which some tests expect as a correct result.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(which) : QStringLiteral("<no interface>");
}

// Gives NoRole when there is no interface. No row expects that role, so a missing interface shows
// up as a failed comparison and not as a crash.
QAccessible::Role AccessibleRole(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->role() : QAccessible::NoRole;
}

// Everything a test wants to know about what the frame did with a window.
struct Record {
    // Windows hold this record by reference and write to it until they are destroyed, so it has to
    // outlive them. The counts add up over several windows unless the test resets the record in
    // between.
    int constructs = 0;
    int inits = 0;
    int destroys = 0;
    int shows = 0;
    std::vector<int> commands;
    std::vector<int> ticks;
    // Taken inside OnDestroy(), and so describes the latest destruction. It is true when the
    // native window was still there at that moment, and false when the run ended before a window
    // was created.
    bool windowExistedAtDestroy = false;
};

// Counts the Show events that reach the widget it is installed on. It returns false for whatever
// event it sees, so the dialog still handles the event as if no filter were there.
class ShowCounter final : public QObject {
public:
    explicit ShowCounter(int& shows) : shows_(shows) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows_;
        return false;
    }

private:
    int& shows_;
};

// A style whose dialog buttons carry icons, as desktop themes ask for.
class IconButtonStyle final : public QProxyStyle {
public:
    // Only the one hint is forced. The rest goes to the base style, so a box drawn under this
    // style differs from the normal one in its button icons alone.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Each overridden hook first writes to the record and then runs the test's function, if one is
// set. A test can therefore rely on the call being recorded even when its function cancels the
// window or opens a nested message box.
class RecordingWindow final : public DialogWindow {
public:
    RecordingWindow(const DialogTemplate& t, Record& record) : DialogWindow(t), record_(record) {}

    std::function<void(RecordingWindow&)> onConstruct;
    std::function<void(RecordingWindow&)> onInit;
    std::function<void(RecordingWindow&, int)> onTimer;
    std::function<bool(RecordingWindow&, int)> onCommand;
    // Returned whichever control loses the focus. kNoControlId names no control, and the frame
    // then picks one by itself.
    int focusInstead = kNoControlId;

    void OnConstruct() override {
        ++record_.constructs;
        if (onConstruct) onConstruct(*this);
    }
    // The filter goes in here because the dialog exists by now but has not been shown. Installed
    // later, it could miss the first Show event, and a count of 0 would no longer prove that a
    // cancelled window stayed hidden.
    void OnInitDialog() override {
        ++record_.inits;
        counter_ = std::make_unique<ShowCounter>(record_.shows);
        Dialog()->installEventFilter(counter_.get());
        if (onInit) onInit(*this);
    }
    // The result decides what happens next: false leaves the command to the frame, which ends the
    // window on kIdOk and kIdCancel, while true marks it as handled and keeps the window open.
    bool OnCommand(int id) override {
        record_.commands.push_back(id);
        return onCommand ? onCommand(*this, id) : false;
    }
    void OnTimer(int id) override {
        record_.ticks.push_back(id);
        if (onTimer) onTimer(*this, id);
    }
    int FocusInsteadOf(int) const override { return focusInstead; }
    // This override is reached only while the object is whole. A virtual call from the base class
    // destructor would not get here, which is why cleanup() calls Destroy() before it releases the
    // window.
    void OnDestroy() override {
        ++record_.destroys;
        record_.windowExistedAtDestroy = NativeWindow() != nullptr;
    }

    // The cast is unchecked, so it relies on the native window being a QDialog. The result is null
    // once Destroy() has run; tests must not use it after that.
    QDialog* Dialog() const { return static_cast<QDialog*>(NativeWindow()); }
    // Gives null for kNoControlId and for an id the template does not contain. Callers use the
    // result directly, so they must pass an id from the template they opened.
    QWidget* Widget(int id) const { return static_cast<QWidget*>(NativeControl(id)); }

private:
    Record& record_;
    std::unique_ptr<ShowCounter> counter_;
};

// Start-up with a window whose hooks the test chooses.
class TestApplication final : public DialogApplication {
public:
    // The template and the record are kept by reference and must outlive the application. The name
    // given to the base class is also the caption expected on the sockets start-up warning.
    TestApplication(const DialogTemplate& t, Record& record) : DialogApplication("Frametest"), t_(t), record_(record) {}

    std::function<void(RecordingWindow&)> configure;
    int windowsCreated = 0;

protected:
    // The count goes up before anything else, so 0 proves that start-up stopped before asking for
    // a window. configure runs on the finished object but before it is handed to the frame, early
    // enough to set even the onConstruct hook.
    std::unique_ptr<DialogWindow> CreateMainWindow() override {
        ++windowsCreated;
        auto window = std::make_unique<RecordingWindow>(t_, record_);
        if (configure) configure(*window);
        return window;
    }

private:
    const DialogTemplate& t_;
    Record& record_;
};

int Count(const std::vector<int>& values, int value) { return int(std::count(values.begin(), values.end(), value)); }

}  // namespace

// Qt Test runs each private slot as a test. A slot with the same name plus "_data" supplies its
// rows, and init() and cleanup() run around each row, not just once per slot.
class DialogWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared before window_ on purpose: members are destroyed in reverse order, so the window
    // that refers to the record goes first.
    Record record_;
    std::unique_ptr<RecordingWindow> window_;

    // Creates and shows a window without a nested loop and waits until it has the focus.
    RecordingWindow& Open(const DialogTemplate& t) {
        // The new window is built before the old one is released, so a test that opens a second
        // window calls Destroy() on the first beforehand. References returned by an earlier call
        // are invalid from here on.
        window_ = std::make_unique<RecordingWindow>(t, record_);
        // Called by hand and before Create(), so that the construction hook runs while there is no
        // native window yet. Hooks set on the returned reference come too late for this call and
        // for OnInitDialog(); tests that need those build the window themselves.
        window_->OnConstruct();
        if (!window_->Create()) qFatal("window not created");
        window_->Show();
        // Keyboard focus depends on the window being active, and activation arrives through the
        // event loop. Without this wait the key and focus tests would depend on timing. qFatal
        // ends the whole run, since no test can go on from here.
        if (!QTest::qWaitForWindowActive(window_->Dialog())) qFatal("window not active");
        return *window_;
    }

private slots:
    void init() {
        // A fresh record for each row. Passing nullptr as handler brings back the real message
        // box, which the tests that watch for a QMessageBox depend on.
        record_ = Record{};
        DialogWindow::SetMessageBoxHandler(nullptr);
    }

    void cleanup() {
        // Also runs after a failed check, which leaves the test function early. The order counts:
        // Destroy() while the overrides can still be reached, then the release, then the handler,
        // which may refer to locals of the test, and last the look for windows left open.
        if (window_) window_->Destroy();
        window_.reset();
        DialogWindow::SetMessageBoxHandler(nullptr);
        ::test::VerifyNoWindowLeftOpen();
    }

    void escapeEndsWindowAndDestroysOnce_data() {
        QTest::addColumn<int>("receiver");
        // kNoControlId stands for the dialog itself, since no widget can be looked up under it.
        // The other rows send the key to controls that might otherwise consume Escape themselves.
        QTest::newRow("dialog") << kNoControlId;
        QTest::newRow("line edit") << kEdit;
        QTest::newRow("push button") << kInsideButton;
        QTest::newRow("list") << kSortedList;
        QTest::newRow("multi-line edit") << kLog;
    }
    void escapeEndsWindowAndDestroysOnce() {
        QFETCH(int, receiver);
        RecordingWindow& window = Open(kPlainTemplate);
        QWidget* target = receiver == kNoControlId ? window.Dialog() : window.Widget(receiver);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(window.HasEnded());
        // Ending and destroying are separate steps: after Escape the dialog is hidden but still
        // exists, so it can be asked here. It goes away only with Destroy().
        QVERIFY(!window.Dialog()->isVisible());
        QCOMPARE(record_.commands, std::vector<int>{kIdCancel});
        // The second call must not reach OnDestroy() again, so the count stays at 1. cleanup()
        // calls Destroy() once more after that.
        window.Destroy();
        window.Destroy();
        QCOMPARE(record_.destroys, 1);
        QVERIFY(record_.windowExistedAtDestroy);
        QVERIFY(window.NativeWindow() == nullptr);
    }

    void handledCancelKeepsWindowOpen() {
        RecordingWindow& window = Open(kPlainTemplate);
        // Claims the cancel command alone. Escape and a close request both arrive as kIdCancel, so
        // the record holds it twice and the window stays visible. The extra parentheses below keep
        // the preprocessor from splitting the vector at its comma.
        window.onCommand = [](RecordingWindow&, int id) { return id == kIdCancel; };
        QTest::keyClick(window.Dialog(), Qt::Key_Escape);
        window.Dialog()->close();
        QCOMPARE(record_.commands, (std::vector<int>{kIdCancel, kIdCancel}));
        QVERIFY(!window.HasEnded());
        QVERIFY(window.Dialog()->isVisible());
    }

    void closeRequestIsCancelCommand() {
        RecordingWindow& window = Open(kDefaultTemplate);
        QVERIFY(window.Dialog()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        window.Dialog()->close();
        QCOMPARE(record_.commands, std::vector<int>{kIdCancel});
        QVERIFY(window.HasEnded());
    }

    void enterOnFocusedButtonClicksIt_data() {
        QTest::addColumn<int>("button");
        QTest::newRow("plain window") << kInsideButton;
        QTest::newRow("window with default buttons") << kOtherButton;
    }
    void enterOnFocusedButtonClicksIt() {
        QFETCH(int, button);
        // The button decides the template. With kOtherButton the window also has two enabled
        // default buttons, and the expected single command shows that the focused button wins over
        // them.
        RecordingWindow& window = Open(button == kOtherButton ? kDefaultTemplate : kPlainTemplate);
        window.Widget(button)->setFocus();
        QTRY_VERIFY(window.Widget(button)->hasFocus());
        QTest::keyClick(window.Widget(button), Qt::Key_Return);
        QCOMPARE(record_.commands, std::vector<int>{button});
        QVERIFY(!window.HasEnded());
    }

    void enterWithoutDefaultButtonIsOk_data() {
        QTest::addColumn<int>("receiver");
        QTest::newRow("line edit") << kEdit;
        QTest::newRow("list") << kSortedList;
        QTest::newRow("read-only multi-line edit") << kLog;
    }
    void enterWithoutDefaultButtonIsOk() {
        QFETCH(int, receiver);
        RecordingWindow& window = Open(kPlainTemplate);
        // No control in this template has the id kIdOk, so the command can only come from the
        // frame's handling of Enter. The receivers include the read-only log, where the key must
        // not be lost in the text widget.
        QTest::keyClick(window.Widget(receiver), Qt::Key_Enter);
        QCOMPARE(record_.commands, std::vector<int>{kIdOk});
        QVERIFY(window.HasEnded());
    }

    void enterWithDefaultButtons_data() {
        QTest::addColumn<bool>("firstEnabled");
        QTest::addColumn<bool>("secondEnabled");
        QTest::addColumn<std::vector<int>>("expected");
        QTest::newRow("both enabled: the first") << true << true << std::vector<int>{kFirstDefault};
        QTest::newRow("first disabled: the second") << false << true << std::vector<int>{kSecondDefault};
        QTest::newRow("second disabled: the first") << true << false << std::vector<int>{kFirstDefault};
        // With default buttons in the template, Enter never turns into kIdOk. When both are
        // disabled nothing is sent, and the window stays open.
        QTest::newRow("both disabled: nothing") << false << false << std::vector<int>{};
    }
    void enterWithDefaultButtons() {
        QFETCH(bool, firstEnabled);
        QFETCH(bool, secondEnabled);
        QFETCH(std::vector<int>, expected);
        RecordingWindow& window = Open(kDefaultTemplate);
        window.Enable(kFirstDefault, firstEnabled);
        window.Enable(kSecondDefault, secondEnabled);
        QCOMPARE(window.IsEnabled(kFirstDefault), firstEnabled);
        // Before, a line edit's returnPressed and the dialog's default button could both fire.
        QTest::keyClick(window.Widget(kEdit), Qt::Key_Return);
        // Comparing the whole list checks the number of commands as well as the id: a key that
        // fired twice would give two entries.
        QCOMPARE(record_.commands, expected);
        QVERIFY(!window.HasEnded());
    }

    void spaceClicksFocusedButtonOnce() {
        RecordingWindow& window = Open(kPlainTemplate);
        window.Widget(kLastButton)->setFocus();
        QTRY_VERIFY(window.Widget(kLastButton)->hasFocus());
        // keyClick sends a press and a release. Exactly one entry is expected, so neither the pair
        // of events nor the frame's own key handling may add a second command.
        QTest::keyClick(window.Widget(kLastButton), Qt::Key_Space);
        QCOMPARE(record_.commands, std::vector<int>{kLastButton});
    }

    void okAndCancelButtonsEndUnlessHandled_data() {
        QTest::addColumn<bool>("handled");
        QTest::newRow("unhandled") << false;
        QTest::newRow("handled") << true;
    }
    void okAndCancelButtonsEndUnlessHandled() {
        QFETCH(bool, handled);
        // Static, because the constexpr template below refers to this array instead of holding a
        // copy, and a constant may only refer to objects with static storage.
        static constexpr ControlSpec controls[] = {
            {kIdOk, ControlKind::PushButton, "OK", 10, 10, 50, 14, kTabStop},
            {kIdCancel, ControlKind::PushButton, "Done", 70, 10, 50, 14, kTabStop},
        };
        static constexpr DialogTemplate t{902, "Done", 130, 30, true, WindowPlacement::Centred, controls};
        for (int id : {kIdOk, kIdCancel}) {
            // init() runs once per row, not once per turn of this loop, so the record has to be
            // emptied here. Otherwise the second turn would find the commands {kIdOk, kIdCancel}
            // instead of {kIdCancel}.
            record_ = Record{};
            RecordingWindow& window = Open(t);
            window.onCommand = [handled](RecordingWindow&, int) { return handled; };
            QTest::mouseClick(window.Widget(id), Qt::LeftButton);
            QCOMPARE(record_.commands, std::vector<int>{id});
            QCOMPARE(window.HasEnded(), !handled);
            // Takes the window down before the next turn opens another one in its place.
            window.Destroy();
        }
    }

    void clickInsideGroupBoxReachesControl() {
        RecordingWindow& window = Open(kPlainTemplate);
        QWidget* button = window.Widget(kInsideButton);
        // The group box spans 5 to 155 units across and the button 80 to 130, and both are
        // children of the dialog, so they overlap as siblings. The button has to lie on top for
        // childAt() to find it.
        const QPoint centre = button->geometry().center();
        QCOMPARE(window.Dialog()->childAt(centre), button);
        // Sent to the native window and not to the button, so that Qt itself must work out which
        // widget lies under the point. A click sent straight to the button would succeed even if
        // the group box covered it.
        QTest::mouseClick(window.Dialog()->windowHandle(), Qt::LeftButton, {}, centre);
        QCOMPARE(record_.commands, std::vector<int>{kInsideButton});
    }

    void tabOrderFollowsTemplateAmongTabStops() {
        RecordingWindow& window = Open(kPlainTemplate);
        // kEdit stands at both ends: after "Last", Tab must wrap round to the first tab stop.
        // kPlainEdit and kPlainList are absent because they are no tab stops.
        const std::vector<int> order{kEdit, kInsideButton, kSortedList, kLog, kLastButton, kEdit};
        QTRY_COMPARE(QApplication::focusWidget(), window.Widget(order.front()));
        for (std::size_t i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ctl_%1").arg(order[i]));
        }
        QVERIFY(record_.commands.empty());
    }

    void disablingTheFocusedControlMovesTheFocus_data() {
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("disabled");
        QTest::addColumn<int>("named");
        QTest::addColumn<QList<int>>("closedBefore");
        QTest::addColumn<int>("expected");
        // Qt itself would hand the focus to "Inside", the next tab stop.
        QTest::newRow("frame's choice passes buttons") << kEdit << kEdit << kNoControlId << QList<int>{} << kSortedList;
        QTest::newRow("named control, not a tab stop") << kEdit << kEdit << kPlainEdit << QList<int>{} << kPlainEdit;
        // The named list is disabled, so the name does not count. From "Inside" the search then
        // passes kPlainEdit, which is no tab stop, and the disabled kSortedList, and ends at kLog.
        QTest::newRow("named control closed: frame's choice")
            << kInsideButton << kInsideButton << kPlainList << QList<int>{kPlainList, kSortedList} << kLog;
        // A control cannot take over from itself. "Last" is the final row of the tab order, so the
        // search starts again at the top and finds kEdit.
        QTest::newRow("itself named: frame's choice, round the end")
            << kLastButton << kLastButton << kLastButton << QList<int>{} << kEdit;
        // With kEdit, kSortedList and kLog disabled, the remaining tab stops are push buttons.
        // These are never chosen, so no control has the focus afterwards.
        QTest::newRow("no field left: no control")
            << kLog << kLog << kNoControlId << QList<int>{kEdit, kSortedList} << kNoControlId;
        QTest::newRow("another control closes: the focus stays")
            << kEdit << kSortedList << kNoControlId << QList<int>{} << kEdit;
    }

    void disablingTheFocusedControlMovesTheFocus() {
        QFETCH(int, focused);
        QFETCH(int, disabled);
        QFETCH(int, named);
        QFETCH(QList<int>, closedBefore);
        QFETCH(int, expected);
        RecordingWindow& window = Open(kPlainTemplate);
        window.focusInstead = named;
        // Done before the focus is set, so that these calls cannot move it away from the control
        // under test.
        for (const int id : closedBefore) window.Enable(id, false);
        window.SetFocus(focused);
        QCOMPARE(window.FocusedControl(), focused);
        // Collects each stop the focus makes during the one Enable() call. Checking the final
        // control alone would miss a push button that held the focus for a moment on the way.
        std::vector<QWidget*> reached;
        const QMetaObject::Connection watch = QObject::connect(
            qApp, &QApplication::focusChanged, qApp, [&reached](QWidget*, QWidget* now) { reached.push_back(now); });
        window.Enable(disabled, false);
        // Cut before the first check that could leave the function early. The connected function
        // refers to the local vector, which must not be used after the return.
        QObject::disconnect(watch);
        QCOMPARE(window.FocusedControl(), expected);
        QVERIFY(!window.IsEnabled(disabled));
        // The list may contain null, when no widget has the focus. qobject_cast turns null into
        // null, so such an entry passes.
        for (QWidget* widget : reached) {
            QVERIFY2(!qobject_cast<QPushButton*>(widget), "a push button received the focus on the way");
        }
    }

    void setFocusTakesOnlyControlsThatCanHaveIt() {
        RecordingWindow& window = Open(kPlainTemplate);
        window.SetFocus(kLog);
        QCOMPARE(window.FocusedControl(), kLog);
        window.Enable(kEdit, false);
        // Four ways to be refused: a disabled field, a label, the id that means no control and an
        // id that is not in the template. The focus must stay in kLog each time. Enabling kEdit
        // afterwards shows that its disabled state was the reason.
        for (const int id : {kEdit, kMeasured, kNoControlId, 999}) {
            window.SetFocus(id);
            QCOMPARE(window.FocusedControl(), kLog);
        }
        window.Enable(kEdit, true);
        window.SetFocus(kEdit);
        QCOMPARE(window.FocusedControl(), kEdit);
    }

    void initialFocusSkipsDisabledTabStop() {
        // Built by hand instead of with Open(), because the onInit hook has to be set before
        // Create() runs it.
        window_ = std::make_unique<RecordingWindow>(kPlainTemplate, record_);
        window_->onInit = [](RecordingWindow& w) { w.Enable(kEdit, false); };
        QVERIFY(window_->Create());
        window_->Show();
        QVERIFY(QTest::qWaitForWindowActive(window_->Dialog()));
        QTRY_COMPARE(QApplication::focusWidget(), window_->Widget(kInsideButton));
    }

    void heldCancelFromConstructionCreatesNoWindow() {
        TestApplication app(kPlainTemplate, record_);
        // The cancel comes while there is no native window yet, so it has to be remembered until
        // start-up looks at it. OnInitDialog() is then skipped, but OnDestroy() still runs once,
        // without a window.
        app.configure = [](RecordingWindow& w) { w.onConstruct = [](RecordingWindow& self) { self.Cancel(); }; };
        app.InitInstance();
        QCOMPARE(record_.constructs, 1);
        QCOMPARE(record_.inits, 0);
        QCOMPARE(record_.destroys, 1);
        QVERIFY(!record_.windowExistedAtDestroy);
        QVERIFY(app.MainWindow() == nullptr);
    }

    void cancelDuringInitEndsBeforeShown() {
        TestApplication app(kPlainTemplate, record_);
        app.configure = [](RecordingWindow& w) {
            w.onInit = [](RecordingWindow& self) {
                constexpr int kTimerId = 1;
                self.StartTimer(kTimerId, 1);
                self.Cancel();
                // A failed check here returns from this lambda only, not from the test; Qt Test
                // still records the failure. Cancel() must take effect at once, timer included,
                // and not when the hook returns.
                QVERIFY(self.HasEnded());
                QVERIFY(!self.IsTimerRunning(kTimerId));
            };
        };
        app.InitInstance();
        QCOMPARE(record_.inits, 1);
        QCOMPARE(record_.shows, 0);
        QCOMPARE(record_.destroys, 1);
        QVERIFY(record_.ticks.empty());
    }

    void modalRunEndsOnEscapeAndDestroys() {
        TestApplication app(kPlainTemplate, record_);
        QDialog* seenModal = nullptr;
        app.configure = [&](RecordingWindow& w) {
            w.onInit = [&](RecordingWindow& self) {
                // InitInstance() does not return until the window has ended, so Escape has to come
                // from inside its event loop. The zero delay queues the function until that loop
                // runs. Giving the dialog as context drops the call if the dialog is gone by then.
                QTimer::singleShot(0, self.Dialog(), [&self, &seenModal] {
                    if (!QTest::qWaitForWindowActive(self.Dialog())) return;
                    seenModal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    QTest::keyClick(self.Dialog(), Qt::Key_Escape);
                });
            };
        };
        app.InitInstance();
        // The dialog has been destroyed by now, so the pointer may be compared with null but not
        // followed.
        QVERIFY(seenModal != nullptr);
        QCOMPARE(record_.shows, 1);
        QCOMPARE(record_.commands, std::vector<int>{kIdCancel});
        QCOMPARE(record_.destroys, 1);
    }

    void socketStartupFailureShowsWarningAndNoWindow() {
        struct Shown {
            std::string text, caption;
        };
        std::vector<Shown> shown;
        // The handler stands in for the box, so nothing blocks. It copies both views into strings
        // because the text behind them need not last beyond the call.
        DialogWindow::SetMessageBoxHandler([&shown](std::string_view text, std::string_view caption) {
            shown.push_back({std::string(text), std::string(caption)});
        });
        TestApplication app(kPlainTemplate, record_);
        app.SetSocketStartup([] { return false; });
        app.InitInstance();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].text, std::string("Windows sockets initialization failed."));
        QCOMPARE(shown[0].caption, std::string("Frametest"));
        QCOMPARE(app.windowsCreated, 0);
        QCOMPARE(record_.constructs, 0);
        QCOMPARE(record_.destroys, 0);
    }

    void socketStartupFailureBoxIsAWarning() {
        TestApplication app(kPlainTemplate, record_);
        app.SetSocketStartup([] { return false; });
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // No handler is set here, so a real modal box opens and holds up InitInstance(). The timer
        // fires inside the box's own event loop, copies what the box shows and closes it. It has
        // to be started before the call that blocks.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                title = box->windowTitle();
                icon = box->icon();
                buttons = int(box->buttons().size());
                box->accept();
            }
        });
        closer.start(10);
        app.InitInstance();
        QCOMPARE(text, QStringLiteral("Windows sockets initialization failed."));
        QCOMPARE(title, QStringLiteral("Frametest"));
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons, 1);
        QCOMPARE(app.windowsCreated, 0);
    }

    // Desktop themes give a message box's OK button an icon (and GNOME the text "&OK"); the
    // proxy style stands in for such a theme. Both boxes of the frame must still show plain OK.
    void messageBoxButtonIsPlainOk_data() {
        QTest::addColumn<bool>("startupWarning");
        QTest::newRow("message box service") << false;
        QTest::newRow("sockets start-up warning") << true;
    }
    void messageBoxButtonIsPlainOk() {
        QFETCH(bool, startupWarning);
        // The name is kept, not the pointer: the application owns its style and deletes the old
        // one when setStyle() installs another.
        const QString originalStyle = QApplication::style()->name();
        QApplication::setStyle(new IconButtonStyle);
        QString buttonText;
        // Starts as true so that the test fails if no box was ever seen or the box had no OK
        // button.
        bool buttonHasIcon = true;
        int buttons = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            buttons = int(box->buttons().size());
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                buttonText = ok->text();
                buttonHasIcon = !ok->icon().isNull();
            }
            box->accept();
        });
        closer.start(10);
        if (startupWarning) {
            TestApplication app(kPlainTemplate, record_);
            app.SetSocketStartup([] { return false; });
            app.InitInstance();
        } else {
            // Blocks until the timer above accepts the box, as InitInstance() does in the other
            // branch.
            Open(kPlainTemplate).MessageBox("text", "caption");
        }
        closer.stop();
        // Put back before the checks, because a failed check returns at once and would leave the
        // icon style in place for the tests that follow.
        QApplication::setStyle(originalStyle);
        QCOMPARE(buttons, 1);
        QCOMPARE(buttonText, QStringLiteral("OK"));
        QVERIFY(!buttonHasIcon);
    }

    void timersTickInsideMessageBox() {
        constexpr int kBoxTimerId = 1;
        constexpr int kPollTimerId = 2;
        constexpr int kNestedTicksWanted = 3;
        RecordingWindow& window = Open(kPlainTemplate);
        int depth = 0;
        int deepest = 0;
        int pollTicksInBox = 0;
        bool boxOpen = false;
        QString boxText, boxTitle;
        QWidget* boxParent = nullptr;
        // Starts with a value other than the expected NoIcon, so a box that was never read cannot
        // pass.
        QMessageBox::Icon boxIcon = QMessageBox::Warning;
        window.onTimer = [&](RecordingWindow& w, int id) {
            ++depth;
            deepest = std::max(deepest, depth);
            if (id == kPollTimerId && boxOpen) ++pollTicksInBox;
            // boxOpen ensures that at most one box is open. MessageBox() blocks inside this tick,
            // so the ticks counted above for the poll timer arrive one level deeper. The timer is
            // stopped only after the box has closed, which is the signal the test waits for below.
            if (id == kBoxTimerId && !boxOpen) {
                boxOpen = true;
                w.MessageBox("first line\nsecond line", "Box caption");
                boxOpen = false;
                w.StopTimer(kBoxTimerId);
            }
            --depth;
        };
        QTimer closer;
        QElapsedTimer open;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (!open.isValid()) open.start();
            // Holds the box open until the poll timer has ticked three times inside it. The limit
            // of 10 seconds, counted from the first sight of the box, closes it anyway if the
            // ticks never come; the check on the count then fails instead of the test hanging.
            if (pollTicksInBox < kNestedTicksWanted && open.elapsed() < 10000) return;
            boxText = box->text();
            boxTitle = box->windowTitle();
            boxParent = box->parentWidget();
            boxIcon = box->icon();
            box->accept();
        });
        closer.start(5);
        window.StartTimer(kPollTimerId, 5);
        window.StartTimer(kBoxTimerId, 5);
        // The 15 seconds are longer than the limit for the box, so the box is closed before this
        // wait gives up.
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsTimerRunning(kBoxTimerId), 15000);
        QVERIFY(pollTicksInBox >= kNestedTicksWanted);
        // The box's own timer kept firing but never re-entered its still running handler.
        QCOMPARE(deepest, 2);
        QCOMPARE(boxText, QStringLiteral("first line\nsecond line"));
        QCOMPARE(boxTitle, QStringLiteral("Box caption"));
        QCOMPARE(boxParent, window.Dialog());
        QCOMPARE(boxIcon, QMessageBox::NoIcon);
    }

    void timerRestartAndStop() {
        constexpr int kTimerId = 7;
        RecordingWindow& window = Open(kPlainTemplate);
        window.StartTimer(kTimerId, 600000);
        // Starting an id that is already running replaces its period. With the first one, ten
        // minutes, no tick could arrive during the wait.
        window.StartTimer(kTimerId, 5);
        QVERIFY(window.IsTimerRunning(kTimerId));
        // Only the new period can deliver ticks within the wait.
        QTRY_VERIFY(Count(record_.ticks, kTimerId) >= 2);
        window.StopTimer(kTimerId);
        QVERIFY(!window.IsTimerRunning(kTimerId));
        const std::size_t stoppedAt = record_.ticks.size();
        // Ten times the period, so a timer that was still running would have ticked in the
        // meantime.
        QTest::qWait(50);
        QCOMPARE(record_.ticks.size(), stoppedAt);
    }

    void timerStoppedInsideItsTickAndRestarted() {
        constexpr int kTimerId = 1;
        RecordingWindow& window = Open(kPlainTemplate);
        window.onTimer = [](RecordingWindow& w, int id) {
            // The timer is stopped and started again within its own tick. The stop has to show at
            // once, and the restart has to survive the return from this handler: a third tick is
            // possible only if the restart worked twice.
            w.StopTimer(id);
            QVERIFY(!w.IsTimerRunning(id));
            w.StartTimer(id, 5);
        };
        window.StartTimer(kTimerId, 5);
        QTRY_VERIFY(record_.ticks.size() >= 3);
        window.Cancel();
        QVERIFY(!window.IsTimerRunning(kTimerId));
        const std::size_t endedAt = record_.ticks.size();
        QTest::qWait(30);
        QCOMPARE(record_.ticks.size(), endedAt);
    }

    void timerStartedBeforeCreateRunsOnceCreated() {
        constexpr int kTimerId = 3;
        window_ = std::make_unique<RecordingWindow>(kPlainTemplate, record_);
        window_->onConstruct = [](RecordingWindow& w) { w.StartTimer(kTimerId, 5); };
        window_->OnConstruct();
        // The timer counts as running although it cannot tick yet: the start is remembered until
        // Create(). The window is never shown here, so ticks depend on its creation and not on its
        // visibility.
        QVERIFY(window_->IsTimerRunning(kTimerId));
        QTest::qWait(30);
        QVERIFY(record_.ticks.empty());
        QVERIFY(window_->Create());
        QTRY_VERIFY(Count(record_.ticks, kTimerId) >= 1);
    }

    void sortedListAddIgnoresCaseAndInsertDoesNotSort() {
        RecordingWindow& window = Open(kPlainTemplate);
        struct Row {
            const char* text;
            int position;
        };
        // The positions follow from the list at each step: "delta" at 0, "Bravo" before it at 0,
        // "charlie" between them at 1, "ALPHA" at 0. "bravo" equals "Bravo" when case is ignored
        // and goes behind it, at 2.
        const Row adds[] = {{"delta", 0}, {"Bravo", 0}, {"charlie", 1}, {"ALPHA", 0}, {"bravo", 2}};
        for (const Row& row : adds) QCOMPARE(window.ListAdd(kSortedList, row.text), row.position);
        const std::vector<std::string> sorted{"ALPHA", "Bravo", "bravo", "charlie", "delta"};
        for (int i = 0; i < int(sorted.size()); ++i) QCOMPARE(window.ListText(kSortedList, i), sorted[i]);

        // Inserting takes the position literally, even in a sorted list. "zulu" at 1 brings the
        // count from 5 to 6, and a position equal to the count, 6, is valid and means the end.
        QCOMPARE(window.ListInsert(kSortedList, 1, "zulu"), 1);
        QCOMPARE(window.ListText(kSortedList, 1), std::string("zulu"));
        QCOMPARE(window.ListInsert(kSortedList, window.ListCount(kSortedList), "aaa"), 6);
        QCOMPARE(window.ListText(kSortedList, 6), std::string("aaa"));
        QCOMPARE(window.ListCount(kSortedList), 7);

        // Without kSorted, adding appends: "A" follows "b" at position 1.
        QCOMPARE(window.ListAdd(kPlainList, "b"), 0);
        QCOMPARE(window.ListAdd(kPlainList, "A"), 1);
        QCOMPARE(window.ListText(kPlainList, 1), std::string("A"));
    }

    void listSelectionDeleteAndClear() {
        RecordingWindow& window = Open(kPlainTemplate);
        for (const char* text : {"one", "two", "three"}) window.ListAdd(kPlainList, text);
        // -1 means that no row is selected, also after the list has been cleared. A position past
        // the end, such as 5 in a list of two, gives an empty text and no failure.
        QCOMPARE(window.ListSelection(kPlainList), -1);
        window.ListSelect(kPlainList, 2);
        QCOMPARE(window.ListSelection(kPlainList), 2);
        window.ListDelete(kPlainList, 0);
        QCOMPARE(window.ListCount(kPlainList), 2);
        QCOMPARE(window.ListText(kPlainList, 0), std::string("two"));
        QCOMPARE(window.ListText(kPlainList, 5), std::string());
        window.ListClear(kPlainList);
        QCOMPARE(window.ListCount(kPlainList), 0);
        QCOMPARE(window.ListSelection(kPlainList), -1);
    }

    void textsOfControls() {
        RecordingWindow& window = Open(kPlainTemplate);
        window.SetText(kLog, "a\r\nb");
        // Callers see "\r\n" as the line break in both directions, while the widget holds two
        // separate blocks and no stray character. AppendLine() puts the break before the new line,
        // and leaves it out when the text is empty.
        QCOMPARE(window.GetText(kLog), std::string("a\r\nb"));
        QCOMPARE(static_cast<QPlainTextEdit*>(window.Widget(kLog))->document()->blockCount(), 2);
        window.SetText(kLog, "");
        QVERIFY(window.IsTextEmpty(kLog));
        window.AppendLine(kLog, "first");
        QCOMPARE(window.GetText(kLog), std::string("first"));
        window.AppendLine(kLog, "second");
        QCOMPARE(window.GetText(kLog), std::string("first\r\nsecond"));
        QVERIFY(!window.IsTextEmpty(kLog));

        window.SetText(kEdit, "typed");
        QCOMPARE(window.GetText(kEdit), std::string("typed"));
        QVERIFY(window.IsTextEmpty(kPlainEdit));
        window.SetText(kInsideButton, "Renamed");
        QCOMPARE(window.GetText(kInsideButton), std::string("Renamed"));
        QCOMPARE(static_cast<QPushButton*>(window.Widget(kInsideButton))->text(), QStringLiteral("Renamed"));
        QVERIFY(static_cast<QPlainTextEdit*>(window.Widget(kLog))->isReadOnly());
        QVERIFY(!static_cast<QLineEdit*>(window.Widget(kEdit))->isReadOnly());
        // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter in a
        // field could then click one of them. The frame decides for itself what Enter means, so
        // this must stay off.
        QVERIFY(!static_cast<QPushButton*>(window.Widget(kInsideButton))->autoDefault());
    }

    void windowFrameFromTemplate() {
        RecordingWindow& window = Open(kPlainTemplate);
        QDialog* dialog = window.Dialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Frame  test   window"));
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // Equal minimum and maximum sizes are how Qt expresses a window that cannot be resized.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->font().family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(dialog->font().pointSize(), 8);
        for (const ControlSpec& controlSpec : kPlainControls) {
            // Labels and group boxes share kNoControlId, so they cannot be looked up; the check
            // after the loop expects null for it. The controls that are found are children of the
            // dialog itself, even those drawn inside the group box.
            if (controlSpec.id == kNoControlId) continue;
            QWidget* widget = window.Widget(controlSpec.id);
            QVERIFY(widget != nullptr);
            QCOMPARE(widget->parentWidget(), dialog);
            QCOMPARE(widget->objectName(), QStringLiteral("ctl_%1").arg(controlSpec.id));
        }
        QVERIFY(window.NativeControl(kNoControlId) == nullptr);
        QVERIFY(window.NativeControl(4242) == nullptr);
    }

    void dialogUnitsKeepTemplateProportions() {
        RecordingWindow& window = Open(kPlainTemplate);
        const QFontMetrics metrics(window.Dialog()->font());
        // The horizontal unit is a quarter of the average width of the 52 letters, the vertical
        // one an eighth of the font's height. The test works both out from the dialog's own font,
        // so it does not depend on fixed pixel sizes.
        const double baseX =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
        const double baseY = metrics.height();
        const QRect measured = window.Widget(kMeasured)->geometry();
        // The extent runs from one rounded edge to the other, so that neighbours meet exactly.
        QCOMPARE(measured.width(), int(std::lround(270 * baseX / 4)) - int(std::lround(170 * baseX / 4)));
        QCOMPARE(measured.height(), int(std::lround(80 * baseY / 8)) - int(std::lround(30 * baseY / 8)));
        QCOMPARE(measured.x(), int(std::lround(170 * baseX / 4)));
        const double ratio = double(measured.width()) / measured.height();
        const double expected = (100 * baseX / 4) / (50 * baseY / 8);
        // Whole pixels cannot keep the proportion exactly, so a small difference is allowed.
        QVERIFY2(std::abs(ratio - expected) < 0.05, qPrintable(QString::number(ratio)));
        QCOMPARE(window.Dialog()->width(), int(std::lround(300 * baseX / 4)));
        QCOMPARE(window.Dialog()->height(), int(std::lround(190 * baseY / 8)));
    }

    void placementFromTemplate() {
        RecordingWindow& origin = Open(kDefaultTemplate);
        QCOMPARE(origin.Dialog()->pos(), QPoint(0, 0));
        // The first window has to go before the second is opened, and origin must not be used
        // after that.
        origin.Destroy();
        RecordingWindow& centred = Open(kPlainTemplate);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint centre = centred.Dialog()->frameGeometry().center();
        // One pixel of tolerance covers odd differences in size, where the exact centre falls
        // between two pixels. The frame's geometry is used, so the title bar and borders count in.
        QVERIFY(std::abs(centre.x() - available.center().x()) <= 1);
        QVERIFY(std::abs(centre.y() - available.center().y()) <= 1);
    }

    void controlsReadTheirTemplateNames_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // The name comes from the template's table, not from the widget's text, and loses its
        // final colon. The value column is compared with the accessible description: only the cell
        // has one, and an empty cell says "empty" there.
        QTest::newRow("field after its label, colon dropped") << kNamedField << int(QAccessible::EditableText) << "Port"
                                                              << "";
        QTest::newRow("list after its group box") << kNamedList << int(QAccessible::List) << "Players"
                                                  << "";
        QTest::newRow("empty cell") << kCell << int(QAccessible::Button) << "row 1, column 1"
                                    << "empty";
        QTest::newRow("button with text") << kPlainButton << int(QAccessible::Button) << "Enable"
                                          << "";
    }

    void controlsReadTheirTemplateNames() {
        QFETCH(int, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, value);
        RecordingWindow& window = Open(kNamedTemplate);
        QWidget* widget = window.Widget(control);
        QCOMPARE(int(AccessibleRole(widget)), role);
        QCOMPARE(AccessibleText(widget, QAccessible::Name), name);
        QCOMPARE(AccessibleText(widget, QAccessible::Description), value);
    }

    // A label and a group box read their own text as it stands, colon included.
    void labelsAndGroupsReadTheirOwnText() {
        RecordingWindow& window = Open(kNamedTemplate);
        QStringList names;
        // Labels and group boxes have no id to look them up by, so the test walks the dialog's
        // children and leaves out the other kinds. QAbstractScrollArea covers the list. What
        // remains must be exactly the one label and the one group box.
        for (QObject* child : window.Dialog()->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || widget->inherits("QLineEdit") || widget->inherits("QAbstractScrollArea") ||
                widget->inherits("QPushButton")) {
                continue;
            }
            names << AccessibleText(widget, QAccessible::Name);
        }
        names.sort();
        QCOMPARE(names, QStringList({"Players", "Port:"}));
    }

    // The mark is the value read after the name; the name stays and the cell shows the mark.
    void markingACellChangesItsValueNotItsName() {
        RecordingWindow& window = Open(kNamedTemplate);
        auto* cell = qobject_cast<QPushButton*>(window.Widget(kCell));
        QVERIFY(cell != nullptr);
        const QSize size = cell->size();
        // The last entry clears the cell again, so the description has to return from "0" to
        // "empty". The size is compared each time because a change of text must not change the
        // layout.
        for (const char* mark : {"X", "0", ""}) {
            window.SetText(kCell, mark);
            QCOMPARE(cell->text(), QString::fromLatin1(mark));
            QCOMPARE(AccessibleText(cell, QAccessible::Name), QStringLiteral("row 1, column 1"));
            QCOMPARE(AccessibleText(cell, QAccessible::Description),
                     *mark ? QString::fromLatin1(mark) : QStringLiteral("empty"));
            QCOMPARE(cell->size(), size);
        }
        // A button with text of its own is read by its new text.
        window.SetText(kPlainButton, "Disable");
        QCOMPARE(AccessibleText(window.Widget(kPlainButton), QAccessible::Name), QStringLiteral("Disable"));
        QCOMPARE(AccessibleText(window.Widget(kPlainButton), QAccessible::Description), QString());
        // A field's text is its value, never its name.
        window.SetText(kNamedField, "8000");
        QCOMPARE(AccessibleText(window.Widget(kNamedField), QAccessible::Name), QStringLiteral("Port"));
        QCOMPARE(AccessibleText(window.Widget(kNamedField), QAccessible::Value), QStringLiteral("8000"));
        // Without a table name a field stays unnamed; the template tests keep every program's
        // fields named.
        window.SetText(kUnnamedField, "text");
        QCOMPARE(AccessibleText(window.Widget(kUnnamedField), QAccessible::Name), QString());
    }

    void messageBoxHandlerTakesTheCall() {
        RecordingWindow& window = Open(kPlainTemplate);
        std::vector<std::string> seen;
        // Both calls below must end up here, with text and caption in the same order. The handler
        // refers to the local vector, so it must not be called after the test; cleanup() removes
        // it.
        DialogWindow::SetMessageBoxHandler([&seen](std::string_view text, std::string_view caption) {
            seen.push_back(std::string(caption) + "|" + std::string(text));
        });
        window.MessageBox("text", "caption");
        window.ShowLookupFailure("Failed to get local address!", "Server");
        QCOMPARE(seen, (std::vector<std::string>{"caption|text", "Server|Failed to get local address!"}));
        // No onCommand function is set, so the cancel command stays unhandled and ends the window
        // at once.
        window.RequestCancel();
        QVERIFY(window.HasEnded());
    }
};

// Creates the QApplication the widgets need and runs the slots. The class with Q_OBJECT is defined
// in this source file, so the output of moc has to be included after it.
QTEST_MAIN(DialogWindowTest)
#include "DialogWindowTest.moc"
