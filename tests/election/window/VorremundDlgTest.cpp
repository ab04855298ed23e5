// The election window on the offscreen platform, with its endpoints on loopback.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "election/window/VorremundControls.h"
#include "election/window/VorremundDlg.h"
#include "election/window/VorremundTemplate.h"
#include "shell/frame/DialogApplication.h"
#include "tests/election/LoopbackHelpers.h"
#include "tests/support/AccessibleNames.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/FocusTrail.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/WindowTest.h"

using namespace election;
using election::test::kLoopback;
using election::test::kOtherLoopback;

namespace {

// Drives a real CVorremundDlg with Qt events and direct calls, then checks its controls, its
// recorded message boxes and its hold on the election port. init() constructs a fresh window,
// which binds that port before anything is on screen; a test then opens it, and cleanup() destroys
// it so that the next one can bind again. Datagrams from another node come from a LoopbackSender
// at a second loopback address. The node's clock is mostly pushed forward by calling OnTimer()
// directly, while tests that wait for the real receive timer use the QTRY macros.
const ::test::ExpectedControl kExpectedControls[] = {
    {2, shell::ControlKind::PushButton, "Done", 6, 204, 65, 23},
    {2040, shell::ControlKind::ListBox, "", 84, 20, 148, 207},
    {2041, shell::ControlKind::PushButton, "Clear event list", 6, 100, 65, 23},
    {shell::kNoControlId, shell::ControlKind::Label, "Event list", 143, 7, 30, 8},
    {2042, shell::ControlKind::Edit, "", 7, 19, 52, 14},
    {shell::kNoControlId, shell::ControlKind::Label, "Current state", 11, 7, 44, 8},
};

// What a screen reader calls each control: fields, the event list and the state box by the label or group box that
// stands for them on screen, buttons by their text.
const ::test::ExpectedName kExpectedNames[] = {
    {kIdDone, "Done"},
    {kIdEventList, "Event list"},
    {kIdClearEventList, "Clear event list"},
    {kIdCurrentState, "Current state"},
};

// Lets failedLookupEndsWithoutAWindow go through InitInstance(), so that the application decides
// whether a window is shown, instead of the test calling OnConstruct() and Create() itself.
class TestVorremundApp final : public shell::DialogApplication {
public:
    explicit TestVorremundApp(ElectionEnvironment environment)
        : DialogApplication("Vorremund"), environment_(std::move(environment)) {}

protected:
    // The caller takes ownership of the window, which is handed over neither constructed through
    // OnConstruct() nor opened.
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        return std::make_unique<CVorremundDlg>(environment_);
    }

private:
    ElectionEnvironment environment_;
};

}  // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase() once at the
// start and init() and cleanup() around each test and each data row. A slot ending in _data
// supplies the rows for the test of the same name and is not run as a test itself.
class VorremundDlgTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void templateMatchesTheWindowLayout();
    void everyControlHasItsAccessibleName();
    void builtWindowHasCaptionCloseBoxAndUnsortedList();
    void startShowsSlaveOneLineAndRunsBothTimers();
    void tabWalksDoneListClearAndStateBox();
    void clearingEmptyListDoesNothing();
    void clearingFullListEmptiesItAndTheNextLineComesFirst();
    void clearingWhileMasterKeepsTheStateBox();
    void focusStaysWhereTheUserPutIt_data();
    void focusStaysWhereTheUserPutIt();
    void heartbeatFromAnotherNodeReachesTheList();
    void datagramsLeaveTheSocketAsTheyArriveAndWaitForThePoll();
    void newLinesDoNotMoveTheListView();
    void endingKeys_data();
    void endingKeys();
    void secondWindowOnTheSamePortReportsTheBindFailure();
    void failedSendsShowOneBoxCaptionedVorremund();
    void failedLookupEndsWithoutAWindow();

private:
    ElectionEnvironment LoopbackEnvironment() const;
    // The cast is unchecked, so the id has to belong to a control of a window that has been
    // created. Tests that need the exact widget class narrow the result with qobject_cast and
    // check it.
    QWidget* Control(const CVorremundDlg& dlg, int id) const { return static_cast<QWidget*>(dlg.NativeControl(id)); }
    QStringList Lines(const CVorremundDlg& dlg) const;
    bool PortIsFree() const;

    ::test::FakeLocalHost localHost_{kLoopback};
    // The window binds it itself: the test runs in a network of its own, where nothing else
    // holds it (nor kSecondPort).
    static constexpr std::uint16_t port_ = kElectionPort;
    static constexpr std::uint16_t kSecondPort = kElectionPort + 1;
    // Built by init() and released by cleanup(); failedSendsShowOneBoxCaptionedVorremund swaps in
    // a window with other settings, which cleanup() then releases in the same way.
    std::unique_ptr<CVorremundDlg> dlg_;
    ::test::WindowTestFrame frame_;
};

// Destination and receive address are the same endpoint, so what the node sends is addressed to
// its own receiving port. Tests start from this and change the one setting they are about.
ElectionEnvironment VorremundDlgTest::LoopbackEnvironment() const {
    ElectionEnvironment environment;
    environment.localAddress = localHost_.Source();
    environment.destination = {kLoopback, port_};
    environment.receiveBind = {kLoopback, port_};
    return environment;
}

// Has to come before init() binds the election port for the first time. When this check fails,
// QtTest runs none of the test functions.
void VorremundDlgTest::initTestCase() { QVERIFY(::test::EnterOwnNetwork()); }

// Recording begins first because OnConstruct() can already raise a box, for instance when the bind
// fails. The window is left unopened here, so a test can still look at the template or replace the
// window.
void VorremundDlgTest::init() {
    frame_.Begin();
    dlg_ = std::make_unique<CVorremundDlg>(LoopbackEnvironment());
    dlg_->OnConstruct();
}

// QtTest calls this after a failed test too. Destroy() may be running for the second time, since
// endingKeys() calls it itself. It releases the port that the next init() needs.
void VorremundDlgTest::cleanup() {
    if (dlg_) dlg_->Destroy();
    dlg_.reset();
    frame_.End();
}

// Reads the list from top to bottom, so comparing the result checks the order of the lines as well
// as their text.
QStringList VorremundDlgTest::Lines(const CVorremundDlg& dlg) const {
    QStringList lines;
    for (int i = 0; i < dlg.ListCount(kIdEventList); ++i) {
        lines << QString::fromStdString(dlg.ListText(kIdEventList, i));
    }
    return lines;
}

// Finds out by binding a socket of its own to the window's port, so true means that nobody, dlg_
// included, holds it at that moment. A probe that cannot even be opened counts as not free.
bool VorremundDlgTest::PortIsFree() const {
    shell::Socket probe;
    return probe.Open(shell::SocketKind::Datagram) == 0 && probe.Bind({kLoopback, port_}) == 0;
}

void VorremundDlgTest::templateMatchesTheWindowLayout() {
    const shell::DialogTemplate& dialogTemplate = VorremundTemplate();
    const ::test::ExpectedWindow window{.resourceId = 133,
                                        .caption = "Vorremund (instance of)",
                                        .width = 241,
                                        .height = 234,
                                        .hasCloseBox = true,
                                        .placement = shell::WindowPlacement::Centred,
                                        .hasDefaultButton = false};
    const std::string mismatch = ::test::WindowMismatch(dialogTemplate, window, kExpectedControls);
    QVERIFY2(mismatch.empty(), mismatch.c_str());
    // Styles are looked up by position: index 1 is the list box and index 4 the edit, as in
    // kExpectedControls. Reordering the template's controls means changing these numbers too.
    const std::uint32_t listStyle = dialogTemplate.controls[1].style;
    QVERIFY(!(listStyle & shell::kSorted));
    QVERIFY(listStyle & shell::kBorder);
    QVERIFY(listStyle & shell::kVerticalScroll);
    const std::uint32_t stateStyle = dialogTemplate.controls[4].style;
    QVERIFY(stateStyle & shell::kBorder);
    QVERIFY(stateStyle & shell::kAutoHorizontalScroll);
    QVERIFY(!(stateStyle & shell::kReadOnly));
}

void VorremundDlgTest::everyControlHasItsAccessibleName() {
    // The pairing of labels with controls is checked on the template alone; the names further down
    // need the built widgets, hence the window is opened in between.
    const std::string pairing = ::test::LabelPairingMismatch(VorremundTemplate());
    QVERIFY2(pairing.empty(), pairing.c_str());
    QVERIFY(::test::OpenWindow(*dlg_));
    const std::string mismatch = ::test::AccessibleNameMismatch(*dlg_, kExpectedNames);
    QVERIFY2(mismatch.empty(), mismatch.c_str());
}

void VorremundDlgTest::builtWindowHasCaptionCloseBoxAndUnsortedList() {
    QVERIFY(::test::OpenWindow(*dlg_));
    auto* window = static_cast<QWidget*>(dlg_->NativeWindow());
    QCOMPARE(window->windowTitle(), QString("Vorremund (instance of)"));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    auto* list = qobject_cast<QListWidget*>(Control(*dlg_, kIdEventList));
    QVERIFY(list);
    QVERIFY(!list->isSortingEnabled());
    // Lines go at the end in the order they happen, never sorted.
    dlg_->AddEventLine("b");
    // Coming after "b", this line would move up if anything sorted the list.
    dlg_->AddEventLine("a");
    QCOMPARE(Lines(*dlg_), QStringList({"Initialised (Slave state)", "b", "a"}));
}

void VorremundDlgTest::startShowsSlaveOneLineAndRunsBothTimers() {
    QVERIFY(::test::OpenWindow(*dlg_));
    QCOMPARE(dlg_->GetText(kIdCurrentState), std::string("Slave"));
    QCOMPARE(Lines(*dlg_), QStringList({"Initialised (Slave state)"}));
    QVERIFY(dlg_->IsTimerRunning(kElectionTimerId));
    QVERIFY(dlg_->IsTimerRunning(kReceiveTimerId));
    // Boxes have been recorded since before OnConstruct(), so this covers the address lookup and
    // the bind as well as the opening.
    QVERIFY(frame_.boxes.empty());
}

void VorremundDlgTest::tabWalksDoneListClearAndStateBox() {
    QVERIFY(::test::OpenWindow(*dlg_));
    QCOMPARE(QApplication::focusWidget(), Control(*dlg_, kIdDone));
    // Done has the focus at the start and is also the last id here, so the fourth Tab shows that
    // the order wraps round.
    for (int id : {kIdEventList, kIdClearEventList, kIdCurrentState, kIdDone}) {
        // The key goes to whichever widget has the focus now, so each step starts where the
        // previous one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Control(*dlg_, id));
    }
}

void VorremundDlgTest::clearingEmptyListDoesNothing() {
    QVERIFY(::test::OpenWindow(*dlg_));
    QTest::mouseClick(Control(*dlg_, kIdClearEventList), Qt::LeftButton);
    QCOMPARE(dlg_->ListCount(kIdEventList), 0);
    // The first click removed the opening line, so this is the one that meets an empty list.
    QTest::mouseClick(Control(*dlg_, kIdClearEventList), Qt::LeftButton);
    QCOMPARE(dlg_->ListCount(kIdEventList), 0);
    QCOMPARE(dlg_->GetText(kIdCurrentState), std::string("Slave"));
    QVERIFY(!dlg_->HasEnded());
}

// With the receive timer stopped, the socket notifier alone moves what arrives into the node's
// queue: four times what the kernel's queue holds arrive, no line is added until the poll, and
// the one poll then handles every datagram without a drop.
void VorremundDlgTest::datagramsLeaveTheSocketAsTheyArriveAndWaitForThePoll() {
    QVERIFY(::test::OpenWindow(*dlg_));
    dlg_->StopTimer(kReceiveTimerId);
    election::test::LoopbackSender other(kOtherLoopback);
    QCOMPARE(other.Open(), shell::kNoSocketError);
    const std::uint8_t heartbeat[] = {0, 0, 0, 0};
    constexpr int kBursts = 10;
    constexpr int kBurst = 100;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < kBurst; ++i) QVERIFY(other.Send(heartbeat, port_));
        // Waiting runs the event loop, which lets the socket notifier empty the kernel's queue
        // before the next burst. Sent in one go, the 1000 datagrams would overflow it.
        QTest::qWait(30);
    }
    QCOMPARE(Lines(*dlg_), QStringList({"Initialised (Slave state)"}));
    // Called by hand while the timer stays stopped, so exactly one poll has run when the lines are
    // read.
    dlg_->OnTimer(kReceiveTimerId);
    const QStringList lines = Lines(*dlg_);
    // The opening line plus two lines for each datagram: 1 + 2 * 10 * 100 = 2001.
    QCOMPARE(lines.size(), 1 + 2 * kBursts * kBurst);
    QCOMPARE(lines.count("S recd M_Heartbeat"), kBursts * kBurst);
    QVERIFY(lines.filter("Receive queue full").isEmpty());
}

void VorremundDlgTest::clearingFullListEmptiesItAndTheNextLineComesFirst() {
    QVERIFY(::test::OpenWindow(*dlg_));
    for (int i = 0; i < 300; ++i) dlg_->AddEventLine("line " + std::to_string(i));
    QTest::mouseClick(Control(*dlg_, kIdClearEventList), Qt::LeftButton);
    QCOMPARE(dlg_->ListCount(kIdEventList), 0);
    election::test::LoopbackSender other(kOtherLoopback);
    QCOMPARE(other.Open(), shell::kNoSocketError);
    const std::uint8_t trigger[] = {1, 0, 0, 0};
    QVERIFY(other.Send(trigger, port_));
    // The event loop turns while this waits, so the running receive timer picks the datagram up.
    // Two lines, not three, show that the opening line is gone for good.
    QTRY_COMPARE(dlg_->ListCount(kIdEventList), 2);
    QCOMPARE(Lines(*dlg_), QStringList({"ElectionTriggerMessage received", "S recd Election"}));
}

void VorremundDlgTest::clearingWhileMasterKeepsTheStateBox() {
    QVERIFY(::test::OpenWindow(*dlg_));
    // Six election ticks without a heartbeat from another node are enough to turn the slave into
    // the master. Calling them directly spares the test the real interval.
    for (int i = 0; i < 6; ++i) dlg_->OnTimer(kElectionTimerId);
    QCOMPARE(dlg_->GetText(kIdCurrentState), std::string("Master"));
    QTest::mouseClick(Control(*dlg_, kIdClearEventList), Qt::LeftButton);
    QCOMPARE(dlg_->ListCount(kIdEventList), 0);
    QCOMPARE(dlg_->GetText(kIdCurrentState), std::string("Master"));
    // The box could show the right text while the node had been reset, so the node's own state is
    // checked as well.
    QVERIFY(dlg_->Node().State() == NodeState::Master);
    QVERIFY(dlg_->IsTimerRunning(kElectionTimerId));
    QVERIFY(dlg_->IsTimerRunning(kReceiveTimerId));
}

void VorremundDlgTest::focusStaysWhereTheUserPutIt_data() {
    QTest::addColumn<int>("focused");
    QTest::newRow("event list") << kIdEventList;
    QTest::newRow("clear event list") << kIdClearEventList;
    QTest::newRow("current state") << kIdCurrentState;
}

// The node's news (its state, its event lines) and the list's clearing move no focus.
void VorremundDlgTest::focusStaysWhereTheUserPutIt() {
    QFETCH(int, focused);
    QVERIFY(::test::OpenWindow(*dlg_));
    dlg_->SetFocus(focused);
    // Starts after SetFocus(), so the focus the test sets itself is not on the trail and a single
    // entry means that something else moved it.
    const ::test::FocusTrail trail(*dlg_);
    for (int i = 0; i < 6; ++i) dlg_->OnTimer(kElectionTimerId);
    QCOMPARE(dlg_->GetText(kIdCurrentState), std::string("Master"));
    QCOMPARE(dlg_->FocusedControl(), focused);
    // Space presses the focused button, so in this row the list is first cleared as a user would
    // do it, and the direct call that follows meets an empty list. In the other rows the direct
    // call does the clearing, because clicking the button would take the focus.
    if (focused == kIdClearEventList) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    dlg_->OnClearEventList();
    QCOMPARE(dlg_->ListCount(kIdEventList), 0);
    QCOMPARE(dlg_->FocusedControl(), focused);
    QVERIFY(trail.Controls().empty());
    QVERIFY(!dlg_->HasEnded());
}

void VorremundDlgTest::heartbeatFromAnotherNodeReachesTheList() {
    QVERIFY(::test::OpenWindow(*dlg_));
    election::test::LoopbackSender other(kOtherLoopback);
    QCOMPARE(other.Open(), shell::kNoSocketError);
    const std::uint8_t heartbeat[] = {0, 0, 0, 0};
    QVERIFY(other.Send(heartbeat, port_));
    // One datagram adds two lines, one for the message received and one for what the node made of
    // it, after the opening line.
    QTRY_COMPARE(dlg_->ListCount(kIdEventList), 3);
    QCOMPARE(Lines(*dlg_),
             QStringList({"Initialised (Slave state)", "MasterHeartbeatMessage received", "S recd M_Heartbeat"}));
}

void VorremundDlgTest::newLinesDoNotMoveTheListView() {
    QVERIFY(::test::OpenWindow(*dlg_));
    auto* list = qobject_cast<QListWidget*>(Control(*dlg_, kIdEventList));
    QVERIFY(list);
    for (int i = 0; i < 200; ++i) dlg_->AddEventLine("line " + std::to_string(i));
    QScrollBar* bar = list->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);  // the view lays its items out lazily
    // The user looks at the top, then somewhere in the middle; new lines move neither view.
    for (const int position : {0, bar->maximum() / 2}) {
        // Both positions are worked out once, before the loop, so the line added in the first pass
        // cannot shift the second position by raising the maximum.
        bar->setValue(position);
        dlg_->AddEventLine("new line");
        // Lets the delayed layout happen before the bar is read; a jump caused by the new line
        // could otherwise come too late to be seen.
        QApplication::processEvents();
        QCOMPARE(bar->value(), position);
        // Shows that the line did arrive, so the view is not still merely because nothing was
        // added.
        QCOMPARE(Lines(*dlg_).back(), QString("new line"));
    }
}

// The strings choose the branch in endingKeys(). One that matches none of its comparisons ends in
// the last branch, which closes the window, so a new row needs a branch of its own.
void VorremundDlgTest::endingKeys_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Done clicked") << "done";
    QTest::newRow("Escape in the list") << "escape";
    QTest::newRow("Enter in the list") << "enter-list";
    QTest::newRow("Enter in the state box") << "enter-state";
    QTest::newRow("close box") << "close";
}

void VorremundDlgTest::endingKeys() {
    QFETCH(QString, how);
    QVERIFY(::test::OpenWindow(*dlg_));
    // Shows that the window holds the port to begin with; without this, finding it free at the end
    // would prove nothing.
    QVERIFY(!PortIsFree());
    if (how == "done") {
        QTest::mouseClick(Control(*dlg_, kIdDone), Qt::LeftButton);
    } else if (how == "escape") {
        QTest::keyClick(Control(*dlg_, kIdEventList), Qt::Key_Escape);
    } else if (how == "enter-list") {
        Control(*dlg_, kIdEventList)->setFocus();
        // The template has no default button, yet Enter has to end the window from the list and
        // from the state box alike.
        QTest::keyClick(Control(*dlg_, kIdEventList), Qt::Key_Return);
    } else if (how == "enter-state") {
        Control(*dlg_, kIdCurrentState)->setFocus();
        QTest::keyClick(Control(*dlg_, kIdCurrentState), Qt::Key_Return);
    } else {
        static_cast<QWidget*>(dlg_->NativeWindow())->close();
    }
    QVERIFY(dlg_->HasEnded());
    // Ending hides the native window without deleting it, so it can still be asked here. The port
    // is looked at only after Destroy().
    QVERIFY(!static_cast<QWidget*>(dlg_->NativeWindow())->isVisible());
    // The destruction hook closes both endpoints.
    dlg_->Destroy();
    QVERIFY(PortIsFree());
}

// The first window is dlg_, bound to the port by init(). The second one asks for the same
// endpoint, and its box is already there after OnConstruct(), before any window is created.
void VorremundDlgTest::secondWindowOnTheSamePortReportsTheBindFailure() {
    CVorremundDlg second(LoopbackEnvironment());
    second.OnConstruct();
    QCOMPARE(frame_.boxes.size(), std::size_t(1));
    QCOMPARE(frame_.boxes[0].text, std::string("Bind failed !\nPort is probably in use"));
    QCOMPARE(frame_.boxes[0].caption, std::string("VORREMUND"));
    // The window still opens and the node runs as usual.
    QVERIFY(second.Create());
    QCOMPARE(second.GetText(kIdCurrentState), std::string("Slave"));
    // cleanup() knows only dlg_, so this window is destroyed here.
    second.Destroy();
}

void VorremundDlgTest::failedSendsShowOneBoxCaptionedVorremund() {
    // The window from init() has to give up the port first. Otherwise the new one could fail to
    // bind and raise a box of its own, and the count of one below would not hold.
    dlg_->Destroy();
    ElectionEnvironment environment = LoopbackEnvironment();
    environment.destination = {kLoopback, 0};  // a send to port 0 always fails
    dlg_ = std::make_unique<CVorremundDlg>(environment);
    dlg_->OnConstruct();
    QVERIFY(::test::OpenWindow(*dlg_));
    for (int i = 0; i < 8; ++i) dlg_->OnTimer(kElectionTimerId);
    QCOMPARE(frame_.boxes.size(), std::size_t(1));
    QCOMPARE(frame_.boxes[0].text, std::string("Failed to send"));
    QCOMPARE(frame_.boxes[0].caption, std::string("VORREMUND"));
    QCOMPARE(dlg_->GetText(kIdCurrentState), std::string("Master"));
    // The eight ticks bring three heartbeats and one trigger, four failed sends in all, and still
    // a single box. The event lines are written even though the sends fail.
    QCOMPARE(Lines(*dlg_).count("MasterHeartbeatMessage sent"), 3);
    QCOMPARE(Lines(*dlg_).count("ElectionTriggerMessage sent"), 1);
}

void VorremundDlgTest::failedLookupEndsWithoutAWindow() {
    ElectionEnvironment environment = LoopbackEnvironment();
    // dlg_ from init() already holds port_, so binding that one again could add a second box to
    // the one counted below.
    environment.receiveBind = {kLoopback, kSecondPort};
    // The caption comes from the window's own lookup, not from the test.
    const ::test::FakeLocalHost nowhere(std::nullopt);
    environment.localAddress = nowhere.Source();
    TestVorremundApp app(environment);
    // Should a window appear after all, end it so that the test fails instead of hanging.
    bool windowShown = false;
    QTimer guard;
    // A modal window runs an event loop of its own, so this callback can reach it while
    // InitInstance() has not yet returned.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            windowShown = true;
            modal->close();
        }
    });
    guard.start(50);
    app.InitInstance();
    QVERIFY(!windowShown);
    // dlg_ was constructed without a box, so this one comes from the application's window.
    QCOMPARE(frame_.boxes.size(), std::size_t(1));
    QCOMPARE(frame_.boxes[0].text, std::string("Failed to get local address!"));
    QCOMPARE(frame_.boxes[0].caption, std::string("VORREMUND"));
}

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after
// it.
QTEST_MAIN(VorremundDlgTest)
#include "VorremundDlgTest.moc"
