// The same scripted game against Zantor's window and against the headless server: the headless
// server's output lines must be the window's event list, line for line.

#include <QTest>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/protocol/GameMessage.h"
#include "game/server/HeadlessServer.h"
#include "game/server/ZantorControls.h"
#include "game/server/ZantorDlg.h"
#include "tests/game/server/ServerTestSupport.h"
#include "tests/support/FakeLocalHost.h"
#include "tests/support/WindowTest.h"

using namespace game;
using namespace game::server;
using game::server::test::kLoopback;
using game::server::test::TestClient;

namespace {

// The limit holds for each single wait, not for the whole script. The window passes it to qWaitFor
// as it is, and the headless run splits it into 3000 / 10 = 300 loop rounds.
constexpr int kWaitMs = 3000;

// One server under the script: how long to let it run, and what it has logged.
struct ServerUnderTest {
    std::uint16_t port = 0;
    // Drives the server until the condition holds or time runs out, and returns whether it held.
    // Script and server share one thread, so the server makes progress only inside this call.
    std::function<bool(const std::function<bool()>&)> runUntil;
    std::function<int()> connectedCount;
    std::function<std::vector<std::string>()> lines;
};

// A client that keeps what it receives, so the script can wait for a given record.
struct Player {
    TestClient client;
    std::vector<GameMessage> received;
    explicit Player(std::uint16_t port) : client(port) {}
    // `count` is the total read since the player connected, not the number of new records. The
    // predicate stops reading once it has enough, so later records stay unread in the client and
    // are missing from `received`. It captures `this`, so the Player must outlive it.
    std::function<bool()> Has(std::size_t count) {
        return [this, count] {
            while (received.size() < count)
                if (std::optional<GameMessage> message = client.Receive(0)) {
                    received.push_back(*message);
                } else {
                    break;
                }
            return received.size() >= count;
        };
    }
};

// Connections, aliases (one with a comma, which the list cannot carry), a failed choice, a
// game to a win of the first mover, and a client that leaves by Disconnect. Each step waits
// for the server's answer, so both servers see the records in the same ticks' order.
bool PlayScript(ServerUnderTest& server) {
    // Each client is accepted before the next one connects. That fixes the slots as ann, bob,
    // carol in both runs, and with them the order of the lines.
    Player ann(server.port);
    if (!server.runUntil([&] { return server.connectedCount() == 1; })) return false;
    Player bob(server.port);
    if (!server.runUntil([&] { return server.connectedCount() == 2; })) return false;
    Player carol(server.port);
    if (!server.runUntil([&] { return server.connectedCount() == 3; })) return false;

    ann.client.Send(MakeNameMessage(RegisterAlias, "ann"));
    if (!server.runUntil(ann.Has(1))) return false;
    bob.client.Send(MakeNameMessage(RegisterAlias, "bob"));
    if (!server.runUntil(bob.Has(1))) return false;
    carol.client.Send(MakeNameMessage(RegisterAlias, "c,arol"));
    if (!server.runUntil(carol.Has(1))) return false;
    // A failed choice gets no reply, so the wait below is on carol's connection going away. The
    // server takes one record per tick from a client, so the failure is logged before the
    // disconnect.
    carol.client.Send(MakeNameMessage(ChooseOpponent, "nobody"));
    carol.client.Send(MakeTypeOnly(Disconnect));
    if (!server.runUntil([&] { return server.connectedCount() == 2; })) return false;

    const std::size_t before = bob.received.size();
    ann.client.Send(MakeNameMessage(ChooseOpponent, "bob"));
    if (!server.runUntil(bob.Has(before + 2))) return false;
    const bool annFirst = bob.received.back().movesFirst == 0;
    Player& first = annFirst ? ann : bob;
    Player& second = annFirst ? bob : ann;
    // Cells 0, 1 and 2 fill the top row, while 3 and 4 complete nothing, so the game can end only
    // with the third move of `first`.
    const int firstCells[] = {0, 1, 2};
    const int secondCells[] = {3, 4};
    for (int move = 0; move < 3; ++move) {
        first.client.Send(MakeCellMessage(Move, firstCells[move]));
        // The third move ends the game, so there is no answer to wait for. `secondCells` has just
        // two entries, and going on would read past its end.
        if (move == 2) break;
        if (!server.runUntil(second.Has(second.received.size() + 1))) return false;
        second.client.Send(MakeCellMessage(Move, secondCells[move]));
        if (!server.runUntil(first.Has(first.received.size() + 1))) return false;
    }
    // The win closes both connections.
    return server.runUntil([&] { return server.connectedCount() == 0; });
}

// A separator at the end adds no empty line: "a\nb\n" and "a\nb" both give {a, b}. Two separators
// in a row do give one: "a\n\nb" is {a, "", b}. The empty event after a created game depends on
// that. Empty text gives no lines.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find(separator, from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + separator.size();
    }
    return lines;
}

}  // namespace

class HeadlessMatchesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void headlessLinesAreTheWindowsEventList();

private:
    // Both servers get their settings from here, so address, directory and draw cannot differ
    // between the runs. It needs the endpoint that init() fills in.
    ServerEnvironment Environment() {
        ServerEnvironment environment;
        environment.localAddress = localHost_.Source();
        environment.directory = directoryEndpoint_;
        // The draw decides who moves first, so a fixed one keeps the two games alike.
        environment.draw = [] { return 0; };
        return environment;
    }

    ::test::WindowTestFrame frame_;
    ::test::FakeLocalHost localHost_{kLoopback};
    // Stands in for the Directory Service. It is bound so that registrations have somewhere to go,
    // and nothing here reads them.
    shell::Socket directory_;
    shell::Ipv4Endpoint directoryEndpoint_;
};

// Qt Test calls this before the test function. Port 0 lets the system choose, and the chosen
// endpoint comes back in `directoryEndpoint_`.
void HeadlessMatchesWindowTest::init() {
    frame_.Begin();
    QCOMPARE(::test::OpenBound(directory_, shell::SocketKind::Datagram, {kLoopback, 0}, directoryEndpoint_),
             shell::kNoSocketError);
}

void HeadlessMatchesWindowTest::cleanup() {
    directory_.Close();
    frame_.End();
}

void HeadlessMatchesWindowTest::headlessLinesAreTheWindowsEventList() {
    std::vector<std::string> windowLines;
    {
        CZantorDlg window(Environment());
        window.OnConstruct();
        QVERIFY(window.Create());
        // Set before the command below, which starts listening on the port in this field. The real
        // port is then read from the listening endpoint.
        window.SetText(kIdPort, "0");
        window.OnCommand(kIdEnableServer);
        QVERIFY(window.Core().IsListening());
        // qWaitFor goes on processing Qt events while it waits, which the window needs to serve
        // its clients. A plain sleep would stall it.
        ServerUnderTest server{window.Core().ListeningEndpoint()->port,
                               [](const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); },
                               [&] { return window.Core().ConnectedCount(); },
                               [&] { return Split(window.GetText(kIdEventList), "\r\n"); }};
        QVERIFY(PlayScript(server));
        // Copied while the window still exists, because `lines` reads the text out of its event
        // list control.
        windowLines = server.lines();
        window.Destroy();
    }

    std::ostringstream events;
    std::ostringstream errors;
    // The streams and the loop are declared before `headless`, which is handed all three, so they
    // are destroyed after it.
    shell::HeadlessLoop loop;
    HeadlessServerSettings settings;
    settings.portText = "0";
    settings.environment = Environment();
    HeadlessServer headless(std::move(settings), loop, events, errors);
    QVERIFY(headless.Start());
    const shell::HeadlessLoop::Handlers handlers{[&](int id) { headless.OnTimer(id); }, {}};
    ServerUnderTest server{headless.Core().ListeningEndpoint()->port,
                           [&](const std::function<bool()>& done) {
                               // The condition is tested once more after the last round, so a
                               // change made in that round still counts.
                               for (int round = 0; round < kWaitMs / 10 && !done(); ++round) loop.RunOnce(handlers, 10);
                               return done();
                           },
                           [&] { return headless.Core().ConnectedCount(); }, [&] { return Split(events.str(), "\n"); }};
    QVERIFY(PlayScript(server));
    headless.Shutdown();

    const std::vector<std::string> headlessLines = server.lines();
    // Compares number, order and text of the lines at once. Everything before this point only has
    // to make the two runs comparable.
    QCOMPARE(headlessLines, windowLines);
    QCOMPARE(errors.str(), std::string());
    // The script did reach every kind of line it means to compare.
    for (const char* expected : {"Registered with Directory Service", "Alias 'c,arol' not listed: it holds a comma",
                                 "ChooseOpponent 'nobody' FAILED", "Game 'ann-bob' created", ""}) {
        QVERIFY2(std::find(windowLines.begin(), windowLines.end(), expected) != windowLines.end(), expected);
    }
    // Two equal lists could both be too short. Registration, three connects, two aliases, the
    // comma note, the failed choice, two lines for the game and three closes already make 13.
    QVERIFY(windowLines.size() >= 12);
}

// The Q_OBJECT class is defined in this .cpp file, so the moc output has to be included after it.
QTEST_MAIN(HeadlessMatchesWindowTest)
#include "HeadlessMatchesWindowTest.moc"
