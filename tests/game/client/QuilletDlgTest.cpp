// The client window on the frame: template 1060 as built, and a game played through its controls
// (Enter, clicks, timers) against a Directory Service and a game server on loopback.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "game/client/QuilletControls.h"
#include "game/client/QuilletDlg.h"
#include "game/client/QuilletTemplate.h"
#include "game/protocol/DirectoryDatagram.h"
#include "tests/game/client/ClientTestSupport.h"
#include "tests/support/AccessibleNames.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/FocusTrail.h"
#include "tests/support/WindowTest.h"

using namespace game;
using namespace game::client;
using game::client::test::kLoopback;
using game::client::test::LoopbackDirectory;
using game::client::test::LoopbackServer;
using game::client::test::ShownMessage;

namespace {

// What a screen reader calls each control: fields and the list by the label or group box that
// stands for them on screen, the connection status by its group, buttons by their text and the
// board's cells by their place.
const ::test::ExpectedName kExpectedNames[] = {
    {kIdDone, "Done"},
    {kIdPort, "Port (decimal)"},
    {kIdDirectoryContact, "Contact with Directory Service"},
    {kIdAddress1, "Server IP address, number 1"},
    {kIdAddress2, "Server IP address, number 2"},
    {kIdAddress3, "Server IP address, number 3"},
    {kIdAddress4, "Server IP address, number 4"},
    {kIdConnectionStatus, "Connect configuration"},
    {kIdAlias, "Player Alias"},
    {kIdRegisterAlias, "Register Alias with Server"},
    {kIdPlayerList, "Available Players"},
    {kIdSelectPlayer, "Select Highlighted Player"},
    {kIdOpponent, "Opponent alias"},
    {CellId(0), "row 1, column 1"},
    {CellId(1), "row 1, column 2"},
    {CellId(2), "row 1, column 3"},
    {CellId(3), "row 2, column 1"},
    {CellId(4), "row 2, column 2"},
    {CellId(5), "row 2, column 3"},
    {CellId(6), "row 3, column 1"},
    {CellId(7), "row 3, column 2"},
    {CellId(8), "row 3, column 3"},
    {kIdGameStatus, "Game Status"},
    {kIdOwnToken, "Your token is"},
    {kIdMoveStatus, "Move Status"},
};

// What a screen reader reads after a cell's name: its mark, or "empty".
std::string CellValue(const QuilletDlg& window, int cell) {
    // The mark is read from the accessible description, not the name, so a cell keeps the name of
    // its place, such as "row 2, column 2", before and after it is taken.
    return ::test::AccessibleTextOf(static_cast<QWidget*>(window.NativeControl(CellId(cell))),
                                    QAccessible::Description);
}

// A key pressed as a user presses it: to whatever control has the focus.
void PressKey(Qt::Key key) {
    // Qt reports no focus widget while none of the application's windows is active, so a test
    // waits for the window to become active before its first key.
    QWidget* focused = QApplication::focusWidget();
    // QVERIFY returns from this helper only. The failure is recorded, but the calling test runs on
    // to its next check.
    QVERIFY(focused != nullptr);
    QTest::keyClick(focused, key);
}

}  // namespace

// Drives a real QuilletDlg against real loopback sockets. Qt Test runs the private slots as tests,
// with init() before and cleanup() after each test and each data row, and the helpers build on one
// another: MakeWindow, then Open, Connect and, for the focus tests, OpenUpToTheList. What the
// server sends reaches the window only while Qt events run, so its effects are awaited with QTRY_
// macros or qWaitFor, while the effects of a key, click or direct call are compared at once.
class QuilletDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void templateBuildsEveryControlAtItsPlace();
    void staticTextsAndGroups();
    void everyControlHasItsAccessibleName();
    void initialisedWindowShowsNotConnected();
    void playsAGameThroughTheWindow();
    // Qt Test pairs this slot with the test of the same name by the _data suffix and runs that
    // test once for each row.
    void choosingSendsTheEntrysExactBytes_data();
    void choosingSendsTheEntrysExactBytes();
    void focusFollowsAKeyboardGame();
    void gameStartTakesTheFocus_data();
    void gameStartTakesTheFocus();
    void missingChoiceKeepsTheFocus();
    void escapeEndsWithoutDisconnect();
    void lookupFailureEndsBeforeTheWindowExists();

private:
    std::unique_ptr<QuilletDlg> MakeWindow(const ::test::FakeLocalHost& localHost);
    // Construction and initialisation, shown; the first RESOLVE has reached the directory.
    bool Open(QuilletDlg& window);
    // The directory answers with the loopback server; the server accepts the connection.
    bool Connect(QuilletDlg& window);
    // Opened, active, connected, "ann" registered and a list with "Bob" received.
    bool OpenUpToTheList(QuilletDlg& window);
    ::test::FakeLocalHost localHost_{kLoopback};
    // Both peers are made anew for each test, so no datagram or connection left by one test can
    // reach the next.
    std::unique_ptr<LoopbackDirectory> directory_;
    std::unique_ptr<LoopbackServer> server_;
    ::test::WindowTestFrame frame_;
};

// Reads the directory's endpoint, so init() must have opened the directory before this is called.
// The local port is left at 0, and Connect asks the core for its address instead of relying on a
// fixed number.
std::unique_ptr<QuilletDlg> QuilletDlgTest::MakeWindow(const ::test::FakeLocalHost& localHost) {
    ClientEnvironment environment;
    environment.localAddress = localHost.Source();
    environment.directory = directory_->Endpoint();
    environment.localPort = 0;
    return std::make_unique<QuilletDlg>(environment);
}

// Stands for the frame's own start sequence: OnConstruct, then Create, then Show. It takes the
// first request off the directory's socket and compares all its bytes, so a true result also means
// that this request is no longer waiting there.
bool QuilletDlgTest::Open(QuilletDlg& window) {
    window.OnConstruct();
    if (!window.Create()) return false;
    window.Show();
    const auto request = directory_->Receive();
    const DirectoryDatagram expected = BuildResolveDatagram(kGameServiceName);
    return request && request->first == std::vector<std::uint8_t>(expected.begin(), expected.end());
}

bool QuilletDlgTest::Connect(QuilletDlg& window) {
    // The listener was opened on port 0, so the port the system gave it is known only from the
    // endpoint, and it has to travel to the client in the reply.
    const shell::Ipv4Endpoint server = server_->Endpoint();
    // The reply must be sent before the tick below, because that tick is what makes the client
    // look for it.
    if (!directory_->Send(BuildResolveReply(server.address, server.port), window.Core().LocalAddress())) return false;
    // What the next tick of the 3000 ms directory timer would do, without waiting for it.
    window.Core().OnDirectoryTick();
    // Client and server share this thread, yet the connect can finish first: the system completes
    // the handshake for a listening socket before Accept is called. Testing IsConnected first also
    // saves waiting out the deadline when the client never connected.
    return window.Core().IsConnected() && server_->Accept();
}

bool QuilletDlgTest::OpenUpToTheList(QuilletDlg& window) {
    // The order matters: Open shows the window, only a shown window can become active, and it has
    // to be active before Connect moves the focus. The first step that fails skips the rest.
    if (!Open(window) || !QTest::qWaitForWindowActive(static_cast<QWidget*>(window.NativeWindow())) ||
        !Connect(window)) {
        return false;
    }
    window.SetText(kIdAlias, "ann");
    window.OnCommand(kIdRegisterAlias);
    // The registration is taken off the stream here, so the next ReceiveMessage in a test returns
    // what that test itself caused.
    if (!server_->ReceiveMessage()) return false;
    // Two names are sent but one entry is awaited, because the client leaves its own alias "ann"
    // out of the list.
    server_->SendMessage(MakePlayerList("ann,Bob"));
    return QTest::qWaitFor([&] { return window.ListCount(kIdPlayerList) == 1; });
}

// The peers are opened before the test makes its window, since MakeWindow copies the directory's
// endpoint and Connect needs the server's port. If a check fails here, Qt Test does not run the
// test function.
void QuilletDlgTest::init() {
    frame_.Begin();
    directory_ = std::make_unique<LoopbackDirectory>();
    QCOMPARE(directory_->Open(), shell::kNoSocketError);
    server_ = std::make_unique<LoopbackServer>();
    QCOMPARE(server_->Open(), shell::kNoSocketError);
}

// Runs after a failed test as well. The window is a local of the test function, so it is gone
// before the peers close, and the frame ends last, in the reverse order of init().
void QuilletDlgTest::cleanup() {
    server_.reset();
    directory_.reset();
    frame_.End();
}

void QuilletDlgTest::templateBuildsEveryControlAtItsPlace() {
    // Default buttons: "Register Alias with Server" and "Select Highlighted Player" take Enter.
    const ::test::ExpectedWindow expected{.resourceId = 1060,
                                          .caption = "Networked   'Noughts and Crosses'   CLIENT",
                                          .width = 205,
                                          .height = 244,
                                          .hasCloseBox = false,
                                          .placement = shell::WindowPlacement::AtTemplateOrigin,
                                          .hasDefaultButton = true};
    // The helper returns an empty string for a match and otherwise a text that QVERIFY2 prints as
    // the reason.
    const std::string mismatch = ::test::WindowMismatch(QuilletTemplate(), expected);
    QVERIFY2(mismatch.empty(), mismatch.c_str());

    auto window = MakeWindow(localHost_);
    QVERIFY(Open(*window));
    auto* dialog = static_cast<QWidget*>(window->NativeWindow());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Networked   'Noughts and Crosses'   CLIENT"));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(dialog->pos(), QPoint(0, 0));
    QVERIFY(dialog->isVisible());

    // Pixels per dialog unit, from the window's own size (205 x 244 units).
    const double perX = dialog->width() / 205.0;
    // Width and height are scaled separately, since a dialog unit need not be as wide as it is
    // high. With a window 410 pixels wide, perX would be 2.0 and a control at x 114 would be
    // expected at pixel 228.
    const double perY = dialog->height() / 244.0;
    // Allows for rounding to whole pixels: for an expected 228, the values 227 to 229 pass and 230
    // fails.
    const auto near = [](int pixels, double expected) { return std::abs(pixels - expected) <= 1.5; };
    int placed = 0;
    for (const shell::ControlSpec& controlSpec : QuilletTemplate().controls) {
        // Controls without an id of their own cannot be fetched through NativeControl, so they are
        // not placed here. The texts of labels and groups are checked in staticTextsAndGroups.
        if (controlSpec.id == shell::kNoControlId) continue;
        auto* widget = static_cast<QWidget*>(window->NativeControl(controlSpec.id));
        QVERIFY2(widget != nullptr, qPrintable(QString::number(controlSpec.id)));
        // geometry() is relative to the parent widget, so the comparison holds for controls that
        // sit directly in the dialog's own coordinates.
        const QRect at = widget->geometry();
        QVERIFY2(near(at.x(), controlSpec.x * perX) && near(at.y(), controlSpec.y * perY) &&
                     near(at.width(), controlSpec.width * perX) && near(at.height(), controlSpec.height * perY),
                 qPrintable(QString::number(controlSpec.id)));
        ++placed;
    }
    // Keeps the loop from passing on a table that lost entries. The number equals the entries in
    // kExpectedNames, so a new control with an id changes both.
    QCOMPARE(placed, 25);

    struct Expected {
        int id, x, y, w, h;
    };
    // The places the window must have, whatever the table says.
    const Expected places[] = {
        {1061, 114, 227, 71, 13}, {1066, 62, 13, 28, 12},   {1062, 13, 37, 20, 12},  {1063, 44, 36, 20, 12},
        {1064, 76, 36, 20, 12},   {1065, 108, 36, 20, 12},  {2036, 93, 19, 103, 12}, {2037, 132, 32, 64, 19},
        {1069, 13, 65, 69, 12},   {1070, 98, 64, 96, 14},   {1071, 12, 94, 76, 61},  {1072, 98, 95, 96, 14},
        {1084, 111, 127, 69, 12}, {1085, 103, 172, 75, 12}, {1082, 149, 187, 9, 12}, {1083, 103, 210, 75, 12},
        {1073, 7, 165, 29, 26},   {1075, 63, 165, 29, 26},  {1077, 35, 190, 29, 25}, {1079, 7, 214, 29, 25},
        {1081, 63, 214, 29, 25},
    };
    // The loop above only shows that the window follows the template. This one compares it with
    // fixed numbers, so a changed number in the template fails here. Cells 1074, 1076, 1078 and
    // 1080 are not in this list and are placed by the first loop alone.
    for (const Expected& place : places) {
        const QRect at = static_cast<QWidget*>(window->NativeControl(place.id))->geometry();
        QVERIFY2(near(at.x(), place.x * perX) && near(at.y(), place.y * perY) && near(at.width(), place.w * perX) &&
                     near(at.height(), place.h * perY),
                 qPrintable(QString::number(place.id)));
    }

    // The cast gives null when the control is not a push button, which is what the check on the
    // board cells below relies on.
    const auto button = [&](int id) {
        return qobject_cast<QPushButton*>(static_cast<QWidget*>(window->NativeControl(id)));
    };
    QCOMPARE(button(1061)->text(), QStringLiteral("Done"));
    QCOMPARE(button(1070)->text(), QStringLiteral("Register Alias with Server"));
    QCOMPARE(button(1072)->text(), QStringLiteral("Select Highlighted Player"));
    for (int id = 1073; id <= 1081; ++id) {
        QVERIFY(button(id) != nullptr);
        QCOMPARE(button(id)->text(), QString());
    }
    // Each flag is compared in both directions: the cells must be flat and nothing else may be,
    // and only 1070 and 1072 may be default buttons. Controls without an id are included here.
    for (const shell::ControlSpec& controlSpec : QuilletTemplate().controls) {
        const bool cell = controlSpec.id >= 1073 && controlSpec.id <= 1081;
        QCOMPARE((controlSpec.style & shell::kFlat) != 0, cell);
        QCOMPARE((controlSpec.style & shell::kDefaultButton) != 0, controlSpec.id == 1070 || controlSpec.id == 1072);
    }

    QVERIFY(qobject_cast<QListWidget*>(static_cast<QWidget*>(window->NativeControl(1071))) != nullptr);
    QVERIFY(qobject_cast<QPlainTextEdit*>(static_cast<QWidget*>(window->NativeControl(2037))) != nullptr);
    for (const int id : {1082, 1083}) {
        auto* edit = qobject_cast<QLineEdit*>(static_cast<QWidget*>(window->NativeControl(id)));
        QVERIFY(edit != nullptr && edit->isReadOnly());
    }
    // The game status and move status are multi-line fields, hence another widget class than the
    // token and opponent fields above.
    for (const int id : {1084, 1085}) {
        auto* edit = qobject_cast<QPlainTextEdit*>(static_cast<QWidget*>(window->NativeControl(id)));
        QVERIFY(edit != nullptr && edit->isReadOnly());
    }
    // The two connection fields are plain edits; the status one is drawn without a frame.
    auto* contact = qobject_cast<QLineEdit*>(static_cast<QWidget*>(window->NativeControl(kIdDirectoryContact)));
    QVERIFY(contact != nullptr && !contact->isReadOnly() && contact->hasFrame());
    auto* status = qobject_cast<QPlainTextEdit*>(static_cast<QWidget*>(window->NativeControl(kIdConnectionStatus)));
    QVERIFY(status != nullptr && !status->isReadOnly() && status->frameShape() == QFrame::NoFrame);
    window->Destroy();
}

void QuilletDlgTest::staticTextsAndGroups() {
    auto window = MakeWindow(localHost_);
    QVERIFY(Open(*window));
    auto* dialog = static_cast<QWidget*>(window->NativeWindow());
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
    QStringList groups;
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>()) groups << group->title();
    // findChildren promises no useful order, so both sides are compared sorted. A new text has to
    // go into the expected list at its sorted place; the three "." entries stand between the four
    // address fields.
    labels.sort();
    groups.sort();
    QCOMPARE(labels, QStringList({".", ".", ".", "Contact with Directory Service", "Game Status", "Move Status",
                                  "Opponent alias", "Port (decimal)", "Server IP address", "Your token is"}));
    QCOMPARE(groups, QStringList({"Available Players", "Connect configuration", "Player Alias"}));
    window->Destroy();
}

void QuilletDlgTest::everyControlHasItsAccessibleName() {
    // Checks the template alone, before a window exists, so a wrong pairing is reported apart from
    // a wrong name in the built window.
    const std::string pairing = ::test::LabelPairingMismatch(QuilletTemplate());
    QVERIFY2(pairing.empty(), pairing.c_str());
    auto window = MakeWindow(localHost_);
    QVERIFY(Open(*window));
    const std::string mismatch = ::test::AccessibleNameMismatch(*window, kExpectedNames);
    QVERIFY2(mismatch.empty(), mismatch.c_str());
    for (int cell = 0; cell < 9; ++cell) QCOMPARE(CellValue(*window, cell), std::string("empty"));
    window->Destroy();
}

void QuilletDlgTest::initialisedWindowShowsNotConnected() {
    auto window = MakeWindow(localHost_);
    QVERIFY(Open(*window));
    // Open has taken the request but sent no answer, so the window rests in the state between
    // asking the directory and hearing from it.
    QCOMPARE(window->GetText(kIdDirectoryContact), std::string("Request sent to DS"));
    QCOMPARE(window->GetText(kIdConnectionStatus), std::string("NOT connected\r\nto Game Server"));
    QCOMPARE(window->GetText(kIdGameStatus), std::string("No active game"));
    QVERIFY(window->IsEnabled(kIdDone));
    // The fields, the list and both default buttons are closed until there is a connection; of the
    // board, three cells stand for the rest.
    for (const int id : {1062, 1063, 1064, 1065, 1066, 1069, 1070, 1071, 1072, 1073, 1077, 1081}) {
        QVERIFY2(!window->IsEnabled(id), qPrintable(QString::number(id)));
    }
    // The timer keeps running because no reply has come. After Connect, playsAGameThroughTheWindow
    // finds it stopped.
    QVERIFY(window->IsTimerRunning(kDirectoryTimerId));
    window->Destroy();
}

void QuilletDlgTest::playsAGameThroughTheWindow() {
    auto window = MakeWindow(localHost_);
    QVERIFY(Open(*window));
    QVERIFY(Connect(*window));
    QCOMPARE(window->GetText(kIdConnectionStatus), std::string("  CONNECTED\r\nto Game Server"));
    QCOMPARE(window->GetText(kIdAddress1), std::string("127"));
    QCOMPARE(window->GetText(kIdPort), std::to_string(server_->Endpoint().port));
    // The connection swaps the timers: the directory one stops and the receive one starts. From
    // here on, server messages are seen only when the event loop runs.
    QVERIFY(!window->IsTimerRunning(kDirectoryTimerId));
    QVERIFY(window->IsTimerRunning(kReceiveTimerId));

    // Enter in the alias field clicks the first enabled default button: "Register Alias".
    auto* alias = qobject_cast<QLineEdit*>(static_cast<QWidget*>(window->NativeControl(kIdAlias)));
    QVERIFY(alias && alias->isEnabled());
    // Qt Test sends these keys straight to the given widget, so this test needs neither the focus
    // nor an active window.
    QTest::keyClicks(alias, "ann");
    QTest::keyClick(alias, Qt::Key_Return);
    const auto registered = server_->ReceiveMessage();
    QVERIFY(registered && registered->type == RegisterAlias && registered->name == "ann");
    QVERIFY(!window->IsEnabled(kIdRegisterAlias));
    QVERIFY(window->IsEnabled(kIdSelectPlayer));

    server_->SendMessage(MakePlayerList("ann,zed,Bob"));
    // Of the three names "ann" is left out, and "Bob" sorts before "zed" although it was sent
    // last. Row 0 is selected on arrival, so the Enter below chooses Bob without an arrow key.
    QTRY_COMPARE(window->ListCount(kIdPlayerList), 2);
    QCOMPARE(window->ListText(kIdPlayerList, 0), std::string("Bob"));
    QCOMPARE(window->ListSelection(kIdPlayerList), 0);

    // Now "Register Alias" is disabled, so Enter in the list clicks "Select Highlighted Player".
    auto* list = qobject_cast<QListWidget*>(static_cast<QWidget*>(window->NativeControl(kIdPlayerList)));
    // Key_Enter is the keypad key, while the alias field was sent Key_Return, so both keys are
    // covered.
    QTest::keyClick(list, Qt::Key_Enter);
    const auto chosen = server_->ReceiveMessage();
    QVERIFY(chosen && chosen->type == ChooseOpponent && chosen->name == "Bob");

    // The arguments show up in the fields checked below: the opponent's alias, this player's token
    // 0, and true for having the first move.
    server_->SendMessage(MakeGameStart("Bob", 0, true));
    QTRY_COMPARE(window->GetText(kIdGameStatus), std::string("Game In Progress"));
    QCOMPARE(window->GetText(kIdOwnToken), std::string("0"));
    QCOMPARE(window->GetText(kIdOpponent), std::string("Bob"));
    QCOMPARE(window->GetText(kIdMoveStatus), std::string("Your Move"));
    QVERIFY(!window->IsEnabled(kIdSelectPlayer));

    auto* centre = qobject_cast<QPushButton*>(static_cast<QWidget*>(window->NativeControl(CellId(4))));
    // Cell 4 lies in row 4 / 3 + 1 = 2 and column 4 % 3 + 1 = 2, which is the name checked below.
    // The click must send the move, draw the mark and close the board before it returns.
    QTest::mouseClick(centre, Qt::LeftButton);
    const auto move = server_->ReceiveMessage();
    QVERIFY(move && move->type == Move && move->cell == 4);
    QCOMPARE(centre->text(), QStringLiteral("0"));
    QCOMPARE(CellValue(*window, 4), std::string("0"));
    QCOMPARE(::test::AccessibleTextOf(centre, QAccessible::Name), std::string("row 2, column 2"));
    QCOMPARE(window->GetText(kIdMoveStatus), std::string("Opponent's Move"));
    // Cell 0 is still empty, but the board is closed while the opponent is to move.
    QVERIFY(!window->IsEnabled(CellId(0)));

    // The opponent's mark is "X" because this player holds "0". When the turn comes back, only
    // empty cells open: cell 1 does, cell 0 does not.
    server_->SendMessage(MakeCellMessage(OpponentMove, 0));
    QTRY_COMPARE(window->GetText(CellId(0)), std::string("X"));
    QCOMPARE(CellValue(*window, 0), std::string("X"));
    QCOMPARE(CellValue(*window, 1), std::string("empty"));
    QVERIFY(window->IsEnabled(CellId(1)));
    QVERIFY(!window->IsEnabled(CellId(0)));

    // The result is the server's to announce: two marks on the board make no win, yet the window
    // reports one.
    server_->SendMessage(MakeGameOver(Won));
    QTRY_VERIFY(window->HasEnded());
    QCOMPARE(frame_.boxes.size(), std::size_t{1});
    QCOMPARE(frame_.boxes[0], (ShownMessage{"Well done! You won", "Game Over"}));
    // The farewell has to be read first, because SeesEndOfStream is true only when nothing more is
    // left in the stream.
    const auto bye = server_->ReceiveMessage();
    QVERIFY(bye && bye->type == Disconnect);
    QVERIFY(server_->SeesEndOfStream());
    window->Destroy();
}

void QuilletDlgTest::choosingSendsTheEntrysExactBytes_data() {
    // "row" is the place in the sorted list, not in the message. The entries are sent as E8, C3
    // A9, E9; the valid UTF-8 one comes first, and the two that look alike keep the order in which
    // they were sent.
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("sent");
    // Both Latin-1 entries show as "Jos" and a replacement mark; each still sends its own bytes.
    QTest::newRow("accented") << 0 << QByteArray("Jos\xC3\xA9");
    QTest::newRow("first look-alike") << 1 << QByteArray("Jos\xE8");
    QTest::newRow("second look-alike") << 2 << QByteArray("Jos\xE9");
}

// The list shows the entries as UTF-8; what goes out for the highlighted one are its bytes.
void QuilletDlgTest::choosingSendsTheEntrysExactBytes() {
    QFETCH(int, row);
    QFETCH(QByteArray, sent);
    auto window = MakeWindow(localHost_);
    QVERIFY(Open(*window));
    QVERIFY(Connect(*window));
    window->SetText(kIdAlias, "ann");
    window->Core().OnRegisterAlias();
    QVERIFY(server_->ReceiveMessage().has_value());
    // A hex escape takes in all hex digits that follow it, so the comma after each one matters: a
    // letter from a to f there would become part of the escape.
    server_->SendMessage(MakePlayerList("Jos\xE8,Jos\xC3\xA9,ann,Jos\xE9"));
    QTRY_COMPARE(window->ListCount(kIdPlayerList), 3);
    // The two texts are equal on screen, so the shown text cannot tell the entries apart. Only the
    // selected row can lead to the right bytes.
    QCOMPARE(window->ListText(kIdPlayerList, 1), window->ListText(kIdPlayerList, 2));
    window->ListSelect(kIdPlayerList, row);
    window->Core().OnSelectPlayer();
    const auto chosen = server_->ReceiveMessage();
    QVERIFY(chosen && chosen->type == ChooseOpponent);
    QCOMPARE(QByteArray::fromStdString(chosen->name), sent);
}

// A whole game from the keyboard: after every step the focus is on what the user needs next, and
// "Done" never gets it on the way (it had it after every step before: Qt hands the focus of a
// control being disabled to the next one in the tab order).
void QuilletDlgTest::focusFollowsAKeyboardGame() {
    auto window = MakeWindow(localHost_);
    QVERIFY(Open(*window));
    QVERIFY(QTest::qWaitForWindowActive(static_cast<QWidget*>(window->NativeWindow())));
    // Before the connection "Done" is the enabled control that holds the focus. The trail is
    // therefore started after this check, or the final check on "Done" would mean nothing.
    QCOMPARE(window->FocusedControl(), kIdDone);
    const ::test::FocusTrail trail(*window);

    QVERIFY(Connect(*window));
    QCOMPARE(window->FocusedControl(), kIdAlias);
    QTest::keyClicks(QApplication::focusWidget(), "ann");
    PressKey(Qt::Key_Return);
    QVERIFY(server_->ReceiveMessage().has_value());
    // The focus is already in the list while it is still empty, since the alias step is over and
    // its button is closed.
    QCOMPARE(window->FocusedControl(), kIdPlayerList);

    server_->SendMessage(MakePlayerList("ann,Bob,zed"));
    QTRY_COMPARE(window->ListCount(kIdPlayerList), 2);
    QCOMPARE(window->FocusedControl(), kIdPlayerList);
    // The list arrives with Bob in row 0 selected, so one Down moves to zed in row 1. The name
    // received below shows that the key had its effect.
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Tab);
    QCOMPARE(window->FocusedControl(), kIdSelectPlayer);
    PressKey(Qt::Key_Space);
    const auto chosen = server_->ReceiveMessage();
    QVERIFY(chosen && chosen->type == ChooseOpponent && chosen->name == "zed");
    // The choice is sent but no game has begun, so the focus waits on the status field, whose text
    // is still the old one.
    QCOMPARE(window->FocusedControl(), kIdGameStatus);
    QCOMPARE(::test::ReadField(*window, kIdGameStatus), std::string("Game Status: No active game"));

    server_->SendMessage(MakeGameStart("zed", 0, true));
    // With this player to move, the focus goes to the first empty cell, here cell 0. Right then
    // steps to the next column, cell 1.
    QTRY_COMPARE(window->FocusedControl(), CellId(0));
    PressKey(Qt::Key_Right);
    QCOMPARE(window->FocusedControl(), CellId(1));
    PressKey(Qt::Key_Space);
    const auto first = server_->ReceiveMessage();
    QVERIFY(first && first->type == Move && first->cell == 1);
    QCOMPARE(window->FocusedControl(), kIdMoveStatus);
    QCOMPARE(::test::ReadField(*window, kIdMoveStatus), std::string("Move Status: Opponent's Move"));

    // The opponent took cell 0: the first empty cell is now cell 2.
    server_->SendMessage(MakeCellMessage(OpponentMove, 0));
    QTRY_COMPARE(window->FocusedControl(), CellId(2));
    PressKey(Qt::Key_Space);
    QVERIFY(server_->ReceiveMessage().has_value());
    QCOMPARE(window->FocusedControl(), kIdMoveStatus);
    server_->SendMessage(MakeCellMessage(OpponentMove, 4));
    // Taken by now are cells 1 and 2 by this player and 0 and 4 by the opponent, so the first
    // empty one is cell 3.
    QTRY_COMPARE(window->FocusedControl(), CellId(3));

    // The game ends while the focus is on a cell (the opponent left): the result box, then the end.
    server_->SendMessage(MakeGameOver(Won));
    QTRY_VERIFY(window->HasEnded());
    QCOMPARE(frame_.boxes.size(), std::size_t{1});
    QCOMPARE(frame_.boxes[0], (ShownMessage{"Well done! You won", "Game Over"}));
    // Shows that the trail recorded something; with an empty trail the check on "Done" would pass
    // without proof.
    QVERIFY(!trail.Controls().empty());
    QVERIFY2(!trail.Reached(kIdDone), "Done received the focus");
    window->Destroy();
}

void QuilletDlgTest::gameStartTakesTheFocus_data() {
    QTest::addColumn<int>("focusBefore");
    QTest::addColumn<bool>("movesFirst");
    QTest::addColumn<int>("focusAfter");
    // A game the other player chose starts wherever the user is.
    QTest::newRow("chosen by the opponent, this player moves") << kIdPlayerList << true << CellId(0);
    QTest::newRow("chosen by the opponent, the opponent moves") << kIdPlayerList << false << kIdMoveStatus;
    // On "Select Highlighted Player", which closes as the game starts.
    QTest::newRow("on the choice button, this player moves") << kIdSelectPlayer << true << CellId(0);
    QTest::newRow("on the choice button, the opponent moves") << kIdSelectPlayer << false << kIdMoveStatus;
    QTest::newRow("chosen here, the opponent moves") << kIdGameStatus << false << kIdMoveStatus;
}

void QuilletDlgTest::gameStartTakesTheFocus() {
    QFETCH(int, focusBefore);
    QFETCH(bool, movesFirst);
    QFETCH(int, focusAfter);
    auto window = MakeWindow(localHost_);
    QVERIFY(OpenUpToTheList(*window));
    // The starting focus is set directly, without sending a choice, and the next line makes sure
    // the control accepted it, since a disabled one would not.
    window->SetFocus(focusBefore);
    QCOMPARE(window->FocusedControl(), focusBefore);
    const ::test::FocusTrail trail(*window);
    server_->SendMessage(MakeGameStart("Bob", 1, movesFirst));
    QTRY_COMPARE(window->GetText(kIdGameStatus), std::string("Game In Progress"));
    // A plain comparison, with no further waiting: once the status text is seen to change, the
    // focus must have moved too.
    QCOMPARE(window->FocusedControl(), focusAfter);
    if (!movesFirst) QCOMPARE(::test::ReadField(*window, kIdMoveStatus), std::string("Move Status: Opponent's Move"));
    QVERIFY2(!trail.Reached(kIdDone), "Done received the focus");
    window->Destroy();
}

// "No player selected" has its box; the focus stays on the button for another try.
void QuilletDlgTest::missingChoiceKeepsTheFocus() {
    auto window = MakeWindow(localHost_);
    QVERIFY(OpenUpToTheList(*window));
    // The received list has its first entry selected, so the selection must be cleared with -1 to
    // have nothing chosen.
    window->ListSelect(kIdPlayerList, -1);
    window->SetFocus(kIdSelectPlayer);
    PressKey(Qt::Key_Space);
    QCOMPARE(frame_.boxes.size(), std::size_t{1});
    QCOMPARE(frame_.boxes[0].text, std::string("No player selected"));
    QCOMPARE(window->FocusedControl(), kIdSelectPlayer);
    window->Destroy();
}

void QuilletDlgTest::escapeEndsWithoutDisconnect() {
    auto window = MakeWindow(localHost_);
    QVERIFY(Open(*window));
    QVERIFY(Connect(*window));
    // Escape is sent to a field inside the window, not to the window itself, so the key also has
    // to find its way from a control to the dialog.
    QTest::keyClick(static_cast<QWidget*>(window->NativeControl(kIdAlias)), Qt::Key_Escape);
    QVERIFY(window->HasEnded());
    window->Destroy();
    QVERIFY(!window->Core().IsServerSocketOpen());
    // True only when the stream ends with nothing before it, which also proves that no Disconnect
    // message was sent. In a finished game that message does come first.
    QVERIFY(server_->SeesEndOfStream());
    QVERIFY(frame_.boxes.empty());
}

void QuilletDlgTest::lookupFailureEndsBeforeTheWindowExists() {
    const ::test::FakeLocalHost nothing(std::nullopt);
    auto window = MakeWindow(nothing);
    // Open is not used here, because it would call Show and wait for a request that must never be
    // sent.
    window->OnConstruct();
    QVERIFY(!window->Create());
    QVERIFY(window->NativeWindow() == nullptr);
    QCOMPARE(frame_.boxes.size(), std::size_t{1});
    QCOMPARE(frame_.boxes[0], (ShownMessage{"Failed to get local address!", "Client"}));
    window->Destroy();
    // Looks without waiting and takes whatever is there: a client without a local address must not
    // have asked the directory for anything.
    QVERIFY(!directory_->TakeWaiting());
}

// Supplies main() with the application object that widgets need and runs the slots. The .moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(QuilletDlgTest)
#include "QuilletDlgTest.moc"
