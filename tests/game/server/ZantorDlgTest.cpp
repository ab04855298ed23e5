// Zantor's window on the offscreen platform, with loopback for the local and Directory Service
// addresses and message boxes recorded instead of shown.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/server/ServerEventText.h"
#include "game/server/ZantorControls.h"
#include "game/server/ZantorDlg.h"
#include "game/server/ZantorTemplate.h"
#include "tests/game/server/ServerTestSupport.h"
#include "tests/support/AccessibleNames.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/FocusTrail.h"
#include "tests/support/Loopback.h"
#include "tests/support/WindowTest.h"

using namespace game::server;
using game::server::test::kLoopback;
using game::server::test::TestClient;

namespace {

// Columns are id, kind, text, left, top, width and height, in the units of the window size in
// templateMatchesTheWindowLayout. The "Events" box, for example, starts at 144 and is 149 wide, so
// it ends at 293, inside the window's 299. The ids are written as numbers, so a changed constant
// in ZantorControls.h does not change the expectation along with it.
const ::test::ExpectedControl kExpectedControls[] = {
    {shell::kNoControlId, shell::ControlKind::GroupBox, "Communication configuration", 5, 3, 134, 66},
    {shell::kNoControlId, shell::ControlKind::Label, "Local IP address", 10, 17, 53, 8},
    {1088, shell::ControlKind::Edit, "", 66, 16, 67, 12},
    {shell::kNoControlId, shell::ControlKind::Label, "Port (decimal)", 18, 35, 45, 8},
    {1066, shell::ControlKind::Edit, "", 67, 33, 32, 12},
    {1090, shell::ControlKind::PushButton, "Enable Server", 41, 49, 61, 14},
    {shell::kNoControlId, shell::ControlKind::Label, "Number of connected clients", 6, 74, 92, 8},
    {1089, shell::ControlKind::Edit, "", 100, 72, 18, 12},
    {shell::kNoControlId, shell::ControlKind::Label, "Number of active games", 6, 89, 78, 8},
    {1091, shell::ControlKind::Edit, "", 100, 88, 18, 12},
    {1092, shell::ControlKind::PushButton, "Clear Event List", 37, 107, 63, 14},
    {1086, shell::ControlKind::PushButton, "Shutdown Server", 30, 127, 77, 14},
    {shell::kNoControlId, shell::ControlKind::GroupBox, "Events", 144, 3, 149, 140},
    {1083, shell::ControlKind::Edit, "", 150, 13, 138, 123},
};

// What a screen reader calls each control: fields and the event list by the label or group box that stands for
// them on screen, buttons by their text.
const ::test::ExpectedName kExpectedNames[] = {
    {kIdLocalAddress, "Local IP address"},    {kIdPort, "Port (decimal)"},
    {kIdEnableServer, "Enable Server"},       {kIdClientCount, "Number of connected clients"},
    {kIdGameCount, "Number of active games"}, {kIdClearEventList, "Clear Event List"},
    {kIdShutdownServer, "Shutdown Server"},   {kIdEventList, "Events"},
};

using ::test::RecordedBox;

}  // namespace

// Qt Test runs init before and cleanup after each test function, and again for each row of one
// that has a _data partner, so each run starts with its own window and directory socket.
class ZantorDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void templateMatchesTheWindowLayout();
    void everyControlHasItsAccessibleName();
    void opensWithAddressPortAndCounters();
    void enableServerListensRegistersAndCounts();
    void appendEventJoinsLinesWithCrLf();
    void aliasCannotBreakTheEventListIntoLines();
    void registeredAliasStaysOneLineInItsOrder_data();
    void registeredAliasStaysOneLineInItsOrder();
    void clearEventListEmptiesTheList();
    void bindFailureShowsTheBoxAndKeepsTheButton();
    void enableServerPutsTheFocusOnTheEvents();
    void failedEnableKeepsTheFocus();
    void shutdownServerClosesClientsAndEndsTheWindow();
    void keyEndsTheWindowAndTheDestructionHookCloses_data();
    void keyEndsTheWindowAndTheDestructionHookCloses();
    void failedLookupEndsBeforeTheWindowIsShown();

private:
    std::unique_ptr<CZantorDlg> MakeWindow(ServerEnvironment environment);
    void Enable(const std::string& portText = "0");
    void Click(int id) { QTest::mouseClick(Widget(id), Qt::LeftButton); }
    QWidget* Widget(int id) const { return static_cast<QWidget*>(dlg_->NativeControl(id)); }
    // The endpoint is dereferenced, so the server has to be listening. Tests need this because
    // Enable asks for port 0 and the real number is known only after the bind.
    std::uint16_t Port() const { return dlg_->Core().ListeningEndpoint()->port; }
    // Takes `count` records while the window's timers go on running.
    static bool TakeRecords(TestClient& client, int count) {
        // The count lives across the repeated calls of the condition: with two records wanted and
        // one there, the first pass takes one and returns false, and a later pass takes the other.
        // Records beyond the wanted number stay for the next call. Receive gets 0 because a
        // blocking wait would hold up the event loop, and with it the poll timer that drives the
        // server.
        int taken = 0;
        return QTest::qWaitFor(
            [&] {
                while (taken < count && client.Receive(0)) ++taken;
                return taken == count;
            },
            2000);
    }
    bool WaitForClients(int count) {
        // The server accepts and drops clients from the window's poll timer, in the same thread as
        // the test, so the wait has to run the event loop. The count must match exactly; after two
        // seconds the result is false.
        return QTest::qWaitFor([&] { return dlg_->Core().ConnectedCount() == count; }, 2000);
    }

    ::test::FakeLocalHost localHost_{kLoopback};
    // Plays the Directory Service: the server's registration datagrams arrive here.
    shell::Socket directory_;
    shell::Ipv4Endpoint directoryEndpoint_;
    std::unique_ptr<CZantorDlg> dlg_;
    ::test::WindowTestFrame frame_;
};

// The directory socket must be bound before the environment is filled, because its port is chosen
// at the bind and passed on in directoryEndpoint_. The window is built but not opened, which
// leaves a test free to check the template alone.
void ZantorDlgTest::init() {
    frame_.Begin();
    QCOMPARE(::test::OpenBound(directory_, shell::SocketKind::Datagram, {kLoopback, 0}, directoryEndpoint_),
             shell::kNoSocketError);
    ServerEnvironment environment;
    environment.localAddress = localHost_.Source();
    environment.directory = directoryEndpoint_;
    environment.draw = [] { return 0; };
    dlg_ = MakeWindow(std::move(environment));
}

// The caller owns the window and has to call Destroy before letting go of it; cleanup does so for
// dlg_, and tests that make another window do it themselves.
std::unique_ptr<CZantorDlg> ZantorDlgTest::MakeWindow(ServerEnvironment environment) {
    auto window = std::make_unique<CZantorDlg>(std::move(environment));
    window->OnConstruct();
    return window;
}

void ZantorDlgTest::cleanup() {
    // dlg_ is null when the socket check in init failed and returned before the window was made.
    // Destroy comes first, so the server closes while the window object and the directory socket
    // still exist.
    if (dlg_) dlg_->Destroy();
    dlg_.reset();
    directory_.Close();
    frame_.End();
}

void ZantorDlgTest::Enable(const std::string& portText) {
    // Replaces the 8000 that the window opens with; "0" keeps test runs from competing for a fixed
    // port. The window must already be open.
    dlg_->SetText(kIdPort, portText);
    Click(kIdEnableServer);
    QVERIFY(dlg_->Core().IsListening());
}

void ZantorDlgTest::templateMatchesTheWindowLayout() {
    const ::test::ExpectedWindow window{.resourceId = 1060,
                                        .caption = "Network Game  'Noughts and Crosses'  SERVER",
                                        .width = 299,
                                        .height = 147,
                                        .hasCloseBox = false,
                                        .placement = shell::WindowPlacement::Centred,
                                        .hasDefaultButton = false};
    const std::string mismatch = ::test::WindowMismatch(ZantorTemplate(), window, kExpectedControls);
    QVERIFY2(mismatch.empty(), mismatch.c_str());
}

void ZantorDlgTest::everyControlHasItsAccessibleName() {
    const std::string pairing = ::test::LabelPairingMismatch(ZantorTemplate());
    QVERIFY2(pairing.empty(), pairing.c_str());
    QVERIFY(::test::OpenWindow(*dlg_));
    const std::string mismatch = ::test::AccessibleNameMismatch(*dlg_, kExpectedNames);
    QVERIFY2(mismatch.empty(), mismatch.c_str());
}

void ZantorDlgTest::opensWithAddressPortAndCounters() {
    QVERIFY(::test::OpenWindow(*dlg_));
    auto* window = static_cast<QDialog*>(dlg_->NativeWindow());
    QCOMPARE(window->windowTitle(), QString("Network Game  'Noughts and Crosses'  SERVER"));
    QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(dlg_->GetText(kIdLocalAddress), std::string("127.0.0.1"));
    QCOMPARE(dlg_->GetText(kIdPort), std::string("8000"));
    QCOMPARE(dlg_->GetText(kIdClientCount), std::string("0"));
    QCOMPARE(dlg_->GetText(kIdGameCount), std::string("0"));
    QCOMPARE(dlg_->GetText(kIdEventList), std::string());
    QVERIFY(dlg_->IsEnabled(kIdPort) && dlg_->IsEnabled(kIdEnableServer));
    QCOMPARE(dlg_->GetText(kIdEnableServer), std::string("Enable Server"));
    QCOMPARE(dlg_->GetText(kIdClearEventList), std::string("Clear Event List"));
    QCOMPARE(dlg_->GetText(kIdShutdownServer), std::string("Shutdown Server"));
    for (const int id : {kIdLocalAddress, kIdClientCount, kIdGameCount}) {
        QVERIFY(qobject_cast<QLineEdit*>(Widget(id))->isReadOnly());
    }
    QVERIFY(!qobject_cast<QLineEdit*>(Widget(kIdPort))->isReadOnly());
    QVERIFY(qobject_cast<QPlainTextEdit*>(Widget(kIdEventList))->isReadOnly());
    // Opening the window starts neither timer; enabling the server does.
    QVERIFY(!dlg_->IsTimerRunning(kPollTimerId) && !dlg_->IsTimerRunning(kRegistrationTimerId));
}

void ZantorDlgTest::enableServerListensRegistersAndCounts() {
    QVERIFY(::test::OpenWindow(*dlg_));
    Enable();
    QVERIFY(!dlg_->IsEnabled(kIdPort) && !dlg_->IsEnabled(kIdEnableServer));
    QVERIFY(dlg_->IsTimerRunning(kPollTimerId) && dlg_->IsTimerRunning(kRegistrationTimerId));
    QCOMPARE(dlg_->GetText(kIdEventList), std::string(kRegisteredText));
    QVERIFY(::test::WaitReadable(directory_));

    // The poll timer does the rest: two clients, a game between them.
    TestClient ann(Port());
    TestClient bob(Port());
    QVERIFY(WaitForClients(2));
    QCOMPARE(dlg_->GetText(kIdClientCount), std::string("2"));
    ann.Send(game::MakeNameMessage(game::RegisterAlias, "ann"));
    bob.Send(game::MakeNameMessage(game::RegisterAlias, "bob"));
    // Each client gets two records, as many as there are registrations. Waiting for them also
    // ensures that both aliases are known before bob names ann as his opponent.
    QVERIFY(TakeRecords(ann, 2) && TakeRecords(bob, 2));
    bob.Send(game::MakeNameMessage(game::ChooseOpponent, "ann"));
    QVERIFY(QTest::qWaitFor([&] { return dlg_->GetText(kIdGameCount) == "1"; }, 2000));
    // The text ends in a line break although AppendEvent puts its break before a new line, not
    // after it, so the last break belongs to what is appended for a created game.
    QCOMPARE(dlg_->GetText(kIdEventList),
             std::string("Registered with Directory Service\r\nClient 127.0.0.1 Connected\r\n"
                         "Client 127.0.0.1 Connected\r\nAlias 'ann' Registered\r\n"
                         "Alias 'bob' Registered\r\nGame 'bob-ann' created\r\n"));
    ann.Send(game::MakeTypeOnly(game::Disconnect));
    // Only ann sends Disconnect, yet both clients go: the end of one player's connection also ends
    // that of the opponent in the game.
    QVERIFY(WaitForClients(0));
    QCOMPARE(dlg_->GetText(kIdGameCount), std::string("0"));
    QCOMPARE(dlg_->GetText(kIdClientCount), std::string("0"));
}

void ZantorDlgTest::appendEventJoinsLinesWithCrLf() {
    // The break goes in front of the new text, and only when the list already holds something. So
    // "" in an empty list leaves no trace, "a" follows without a break, a second "" adds just CR
    // LF, and "b" then gives "a", an empty line and "b".
    QVERIFY(::test::OpenWindow(*dlg_));
    dlg_->AppendEvent("");
    QCOMPARE(dlg_->GetText(kIdEventList), std::string());
    dlg_->AppendEvent("a");
    QCOMPARE(dlg_->GetText(kIdEventList), std::string("a"));
    dlg_->AppendEvent("");
    QCOMPARE(dlg_->GetText(kIdEventList), std::string("a\r\n"));
    dlg_->AppendEvent("b");
    QCOMPARE(dlg_->GetText(kIdEventList), std::string("a\r\n\r\nb"));
}

// The widget shows the Unicode line and paragraph separators and NEL as line breaks; in an alias
// they would forge event lines like a carriage return would.
void ZantorDlgTest::aliasCannotBreakTheEventListIntoLines() {
    QVERIFY(::test::OpenWindow(*dlg_));
    // The literal is split because a hex escape in C++ takes in every hex digit that follows:
    // "\xA8b" would be read as one escape, not as a byte and a letter.
    dlg_->AppendEvent(
        AliasRegisteredLine("a\xE2\x80\xA8"
                            "b\xE2\x80\xA9"
                            "c\xC2\x85"
                            "d\xC3\xA9"));
    // Each separator counts as one character however many bytes it has: three, three and two bytes
    // become one "?" each, while the two bytes of the accented letter pass through.
    QCOMPARE(dlg_->GetText(kIdEventList), std::string("Alias 'a?b?c?d\xC3\xA9' Registered"));
}

void ZantorDlgTest::registeredAliasStaysOneLineInItsOrder_data() {
    QTest::addColumn<QByteArray>("alias");
    QTest::addColumn<QByteArray>("shown");
    // Each row puts one character between "a" and "b": it must neither start a block or line of
    // the event list nor reorder the line, so it shows as "?".
    const struct {
        const char* name;
        const char* character;
    } rows[] = {
        {"C0 escape", "\x1B"},
        {"C0 form feed", "\x0C"},
        {"DEL", "\x7F"},
        {"C1 NEL", "\xC2\x85"},
        {"C1 CSI", "\xC2\x9B"},
        {"line separator", "\xE2\x80\xA8"},
        {"paragraph separator", "\xE2\x80\xA9"},
        {"noncharacter FDD0", "\xEF\xB7\x90"},
        {"noncharacter FDD1", "\xEF\xB7\x91"},
        {"noncharacter FDEF", "\xEF\xB7\xAF"},
        {"noncharacter FFFE", "\xEF\xBF\xBE"},
        {"noncharacter FFFF", "\xEF\xBF\xBF"},
        {"noncharacter 1FFFE", "\xF0\x9F\xBF\xBE"},
        {"noncharacter 10FFFF", "\xF4\x8F\xBF\xBF"},
        {"LRE", "\xE2\x80\xAA"},
        {"RLE", "\xE2\x80\xAB"},
        {"PDF", "\xE2\x80\xAC"},
        {"LRO", "\xE2\x80\xAD"},
        {"RLO", "\xE2\x80\xAE"},
        {"LRI", "\xE2\x81\xA6"},
        {"RLI", "\xE2\x81\xA7"},
        {"FSI", "\xE2\x81\xA8"},
        {"PDI", "\xE2\x81\xA9"},
        {"LRM", "\xE2\x80\x8E"},
        {"RLM", "\xE2\x80\x8F"},
        {"ALM", "\xD8\x9C"},
    };
    for (const auto& row : rows) {
        // The parts are joined at run time, so the "b" cannot be drawn into the hex escape before
        // it.
        QTest::newRow(row.name) << (QByteArray("a") + row.character + "b") << QByteArray("a?b");
    }
    // What is shown as it is: letters of any script, and bytes that are not UTF-8 as U+FFFD.
    QTest::newRow("accented") << QByteArray("caf\xC3\xA9") << QByteArray("caf\xC3\xA9");
    QTest::newRow("CJK") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC");
    // In UTF-8 the byte E9 opens a three-byte sequence; here the alias ends after it, so it cannot
    // be decoded and shows as U+FFFD, the bytes EF BF BD.
    QTest::newRow("Latin-1 byte") << QByteArray("Jos\xE9") << QByteArray("Jos\xEF\xBF\xBD");
}

// A raw client registers the alias over loopback; the line is read back from the widget itself.
void ZantorDlgTest::registeredAliasStaysOneLineInItsOrder() {
    QFETCH(QByteArray, alias);
    QFETCH(QByteArray, shown);
    QVERIFY(::test::OpenWindow(*dlg_));
    Enable();
    TestClient client(Port());
    QVERIFY(WaitForClients(1));
    client.Send(game::MakeNameMessage(game::RegisterAlias, alias.toStdString()));
    QVERIFY(TakeRecords(client, 1));
    // Goes past GetText to the document, because its blocks show how the widget really split the
    // text into lines.
    auto* list = qobject_cast<QPlainTextEdit*>(Widget(kIdEventList));
    QVERIFY(list != nullptr);
    // "Registered with Directory Service", "Client 127.0.0.1 Connected" and the alias line.
    QCOMPARE(list->document()->blockCount(), 3);
    const QString line = list->document()->lastBlock().text();
    QCOMPARE(line, QString::fromUtf8("Alias '" + shown + "' Registered"));
    // A QTextDocument can break a line inside a block with U+2028, which the block count does not
    // show.
    for (const QChar c : line) QVERIFY2(c != QChar::LineSeparator, "a line break inside the line");
}

void ZantorDlgTest::clearEventListEmptiesTheList() {
    QVERIFY(::test::OpenWindow(*dlg_));
    dlg_->AppendEvent("one");
    dlg_->AppendEvent("two");
    Click(kIdClearEventList);
    QCOMPARE(dlg_->GetText(kIdEventList), std::string());
    QVERIFY(!dlg_->HasEnded());
    dlg_->AppendEvent("three");
    // The list counts as empty again, so the first text after clearing gets no break in front.
    QCOMPARE(dlg_->GetText(kIdEventList), std::string("three"));
}

void ZantorDlgTest::bindFailureShowsTheBoxAndKeepsTheButton() {
    // Holds a listening port for the whole test, which makes the server's bind to the same number
    // fail.
    shell::Socket holder;
    shell::Ipv4Endpoint held;
    QCOMPARE(::test::OpenListening(holder, {kLoopback, 0}, held), shell::kNoSocketError);

    QVERIFY(::test::OpenWindow(*dlg_));
    dlg_->SetText(kIdPort, std::to_string(held.port));
    Click(kIdEnableServer);
    QCOMPARE(frame_.boxes,
             std::vector<RecordedBox>({{"Bind failed !\nPort is probably in use", "CNoughtsCrossesSERVER"}}));
    QVERIFY(dlg_->IsEnabled(kIdEnableServer) && dlg_->IsEnabled(kIdPort));
    QVERIFY(!dlg_->IsTimerRunning(kPollTimerId));
    QCOMPARE(dlg_->GetText(kIdEventList), std::string());
    Enable();
    QCOMPARE(frame_.boxes.size(), std::size_t(1));
}

// Serving, the focus is on the event list, where the server's steps are read; before, Qt handed the
// disabled button's focus to the client count, and "Shutdown Server" never gets it.
void ZantorDlgTest::enableServerPutsTheFocusOnTheEvents() {
    QVERIFY(::test::OpenWindow(*dlg_));
    dlg_->SetText(kIdPort, "0");
    // The trail starts after the window is open, so the initial focus is not part of it.
    const ::test::FocusTrail trail(*dlg_);
    QCOMPARE(dlg_->FocusedControl(), kIdLocalAddress);
    // Address field, port field, button: two Tabs, as the read-only address field is a tab stop as
    // well. Space then presses the button from the keyboard, so it has the focus at the moment it
    // is disabled.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(dlg_->FocusedControl(), kIdEnableServer);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(dlg_->Core().IsListening());
    QCOMPARE(dlg_->FocusedControl(), kIdEventList);
    QVERIFY2(!trail.Reached(kIdShutdownServer) && !trail.Reached(kIdClientCount), "the focus passed elsewhere");
    TestClient client(Port());
    QVERIFY(WaitForClients(1));
    QCOMPARE(dlg_->FocusedControl(), kIdEventList);
    const std::string read = ::test::ReadField(*dlg_, kIdEventList);
    QVERIFY2(read.starts_with("Events: ") && read.find("Connected") != std::string::npos, read.c_str());

    // The button pressed without the focus (over the accessibility bus) moves it all the same.
    ServerEnvironment environment;
    environment.localAddress = localHost_.Source();
    environment.directory = directoryEndpoint_;
    auto second = MakeWindow(std::move(environment));
    QVERIFY(::test::OpenWindow(*second));
    second->SetText(kIdPort, "0");
    second->SetFocus(kIdPort);
    // OnCommand skips the mouse and keyboard, so the focus is still on the port field when the
    // server starts.
    QVERIFY(second->OnCommand(kIdEnableServer));
    QCOMPARE(second->FocusedControl(), kIdEventList);
    second->Destroy();
}

void ZantorDlgTest::failedEnableKeepsTheFocus() {
    shell::Socket holder;
    shell::Ipv4Endpoint held;
    QCOMPARE(::test::OpenListening(holder, {kLoopback, 0}, held), shell::kNoSocketError);
    QVERIFY(::test::OpenWindow(*dlg_));
    dlg_->SetText(kIdPort, std::to_string(held.port));
    dlg_->SetFocus(kIdEnableServer);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(frame_.boxes.size(), std::size_t(1));
    QCOMPARE(dlg_->FocusedControl(), kIdEnableServer);
}

void ZantorDlgTest::shutdownServerClosesClientsAndEndsTheWindow() {
    QVERIFY(::test::OpenWindow(*dlg_));
    Enable();
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<TestClient>(Port()));
    QVERIFY(WaitForClients(3));
    // Clears the lines from enabling and connecting, so that only the shutdown's own lines are
    // compared.
    dlg_->SetText(kIdEventList, "");
    Click(kIdShutdownServer);
    QVERIFY(dlg_->HasEnded());
    // The window has ended but is not destroyed yet, so its controls can still be read. Three
    // lines need two breaks.
    QCOMPARE(dlg_->GetText(kIdEventList),
             std::string("127.0.0.1 Disconnected\r\n127.0.0.1 Disconnected\r\n127.0.0.1 Disconnected"));
    for (auto& client : clients) QVERIFY(client->SeesClosed());
    QVERIFY(!static_cast<QWidget*>(dlg_->NativeWindow())->isVisible());
}

void ZantorDlgTest::keyEndsTheWindowAndTheDestructionHookCloses_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("control");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << kIdEventList;
    // No button is the default, so Enter in a field is the OK command, also in the multi-line
    // event list.
    QTest::newRow("EnterInEventList") << int(Qt::Key_Return) << kIdEventList;
    // Qt tells the main key, Key_Return, from the keypad's Key_Enter; the rows cover one each.
    QTest::newRow("EnterInAddressField") << int(Qt::Key_Enter) << kIdLocalAddress;
}

void ZantorDlgTest::keyEndsTheWindowAndTheDestructionHookCloses() {
    QFETCH(int, key);
    QFETCH(int, control);
    QVERIFY(::test::OpenWindow(*dlg_));
    Enable();
    TestClient client(Port());
    QVERIFY(WaitForClients(1));
    Widget(control)->setFocus();
    QTest::keyClick(Widget(control), Qt::Key(key));
    QVERIFY(dlg_->HasEnded());
    // Unlike the shutdown button, a key only ends the window: the client stays connected until
    // Destroy, whose hook closes the server.
    QCOMPARE(dlg_->Core().ConnectedCount(), 1);
    dlg_->Destroy();
    QCOMPARE(dlg_->Core().ConnectedCount(), 0);
    QVERIFY(!dlg_->Core().IsListening());
    QVERIFY(client.SeesClosed());
}

void ZantorDlgTest::failedLookupEndsBeforeTheWindowIsShown() {
    // A computer whose name cannot be read.
    ::test::FakeLocalHost nameless(std::nullopt);
    nameless.name = std::nullopt;
    ServerEnvironment environment;
    environment.localAddress = nameless.Source();
    environment.directory = directoryEndpoint_;
    std::unique_ptr<CZantorDlg> window = MakeWindow(std::move(environment));
    // Create runs the lookup and gives up with false, so the window has ended without ever being
    // open; Destroy is still called on it.
    QVERIFY(!window->Create());
    QVERIFY(window->HasEnded());
    QCOMPARE(frame_.boxes, std::vector<RecordedBox>({{"Failed to get local address!", "Server"}}));
    window->Destroy();
    frame_.boxes.clear();
}

// QTEST_MAIN supplies main with a QApplication, which widgets need. The .moc file is included
// below it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ZantorDlgTest)
#include "ZantorDlgTest.moc"
