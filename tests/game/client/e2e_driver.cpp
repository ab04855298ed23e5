// Plays one role of the end-to-end game on a simulated host, through the real window classes
// and the frame's start-up sequence, and prints what the window shows, one fact per line:
//   e2e_driver server SECONDS
//       Zantor: presses "Enable Server" and prints each new event line as "event: ...", until
//       SIGTERM or SECONDS have passed.
//   e2e_driver client ALIAS OPPONENT choose|wait PLAN SECONDS
//       Quillet: registers ALIAS (typed, then Enter), chooses OPPONENT once it is listed (with
//       "choose"), and on each own turn clicks PLAN[n], n being the number of marked cells, so
//       that both players follow one comma-separated plan of the whole game. Ends with the
//       window; exit status 0 when the game ended with a result, 1 otherwise.
//   e2e_driver stalled-client SECONDS
//       Quillet against a server host that never answers: prints each box with how long the
//       window was held before it ("held: MS"), the window's state after it, then clicks
//       "Done". Exit status 0 when the connect failure box came, 1 otherwise.
// Message boxes are answered at once through the frame's test seam and printed.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "game/client/QuilletControls.h"
#include "game/client/QuilletDlg.h"
#include "game/server/ZantorControls.h"
#include "game/server/ZantorDlg.h"
#include "shell/frame/DialogApplication.h"

namespace {

using namespace game::client;

constexpr int kStepMs = 50;

volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Line breaks ("\r\n" in the window's texts) become single blanks.
std::string OneLine(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return out;
}

QPushButton* Button(shell::DialogWindow& window, int id) {
    return qobject_cast<QPushButton*>(static_cast<QWidget*>(window.NativeControl(id)));
}

// Runs the program's start-up sequence with a window made by `make`, and calls `step` every
// kStepMs while the window runs.
template <typename Window>
class DriverApp final : public shell::DialogApplication {
public:
    using Maker = std::function<std::unique_ptr<Window>()>;
    DriverApp(std::string_view name, Maker make) : DialogApplication(name), make_(std::move(make)) {}
    Window* window = nullptr;

protected:
    std::unique_ptr<shell::DialogWindow> CreateMainWindow() override {
        auto made = make_();
        window = made.get();
        return made;
    }

private:
    Maker make_;
};

int RunServer(int seconds) {
    DriverApp<game::server::CZantorDlg> app("Zantor", [] { return std::make_unique<game::server::CZantorDlg>(); });
    bool enabled = false;
    std::size_t printed = 0;
    const auto flush = [&](game::server::CZantorDlg& window) {
        std::istringstream lines(window.GetText(game::server::kIdEventList));
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            all.push_back(line);
        }
        for (; printed < all.size(); ++printed) Say("event: " + all[printed]);
    };
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        auto* window = app.window;
        if (window == nullptr || window->NativeWindow() == nullptr || window->HasEnded()) return;
        if (!enabled) {
            enabled = true;
            Say("address: " + window->GetText(game::server::kIdLocalAddress));
            Button(*window, game::server::kIdEnableServer)->click();
        }
        flush(*window);
        if (gStop) {
            Say("stopping");
            window->Cancel();
        }
    });
    step.start(kStepMs);
    QTimer::singleShot(seconds * 1000, [&] {
        if (app.window) app.window->Cancel();
    });
    app.InitInstance();
    Say("stopped");
    return 0;
}

struct ClientPlan {
    std::string alias;
    std::string opponent;
    bool choose = false;
    std::vector<int> cells;
};

std::vector<int> ReadPlan(std::string_view text) {
    std::vector<int> cells;
    std::stringstream in{std::string(text)};
    for (std::string piece; std::getline(in, piece, ',');) cells.push_back(std::atoi(piece.c_str()));
    return cells;
}

std::string Board(QuilletDlg& window) {
    std::string board;
    for (int cell = 0; cell < game::kBoardCells; ++cell) {
        const std::string text = window.GetText(CellId(cell));
        board += text.empty() ? "." : text;
    }
    return board;
}

// Runs a client window with its step timer until it ends, or cancels it after SECONDS.
void RunClientWindow(DriverApp<QuilletDlg>& app, QTimer& step, int seconds) {
    step.start(kStepMs);
    QTimer::singleShot(seconds * 1000, [&] {
        Say("timeout");
        if (app.window) app.window->Cancel();
    });
    app.InitInstance();
    Say("ended");
}

int RunClient(const ClientPlan& plan, int seconds) {
    DriverApp<QuilletDlg> app("Quillet", [] { return std::make_unique<QuilletDlg>(); });
    bool result = false;
    shell::DialogWindow::SetMessageBoxHandler([&](std::string_view text, std::string_view caption) {
        if (app.window && app.window->NativeWindow()) Say("board: " + Board(*app.window));
        Say("message: " + std::string(caption) + ": " + OneLine(text));
        if (caption == kGameOverCaption) result = true;
    });

    enum class Phase { Connecting, Registering, Choosing, Playing } phase = Phase::Connecting;
    std::string lastMoveStatus;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        QuilletDlg* window = app.window;
        if (window == nullptr || window->NativeWindow() == nullptr || window->HasEnded()) return;
        switch (phase) {
            case Phase::Connecting: {
                if (!window->IsEnabled(kIdRegisterAlias)) return;
                Say("contact: " + window->GetText(kIdDirectoryContact));
                Say("status: " + OneLine(window->GetText(kIdConnectionStatus)));
                auto* alias = static_cast<QWidget*>(window->NativeControl(kIdAlias));
                QTest::keyClicks(alias, QString::fromStdString(plan.alias));
                QTest::keyClick(alias, Qt::Key_Return);  // Enter: the first enabled default button
                phase = Phase::Registering;
                return;
            }
            case Phase::Registering:
                if (window->IsEnabled(kIdRegisterAlias)) return;
                Say("registered: " + plan.alias);
                phase = plan.choose ? Phase::Choosing : Phase::Playing;
                return;
            case Phase::Choosing:
                for (int i = 0; i < window->ListCount(kIdPlayerList); ++i) {
                    if (window->ListText(kIdPlayerList, i) != plan.opponent) continue;
                    window->ListSelect(kIdPlayerList, i);
                    Say("choose: " + plan.opponent);
                    Button(*window, kIdSelectPlayer)->click();
                    phase = Phase::Playing;
                    return;
                }
                return;
            case Phase::Playing: break;
        }
        if (window->GetText(kIdGameStatus) != kGameInProgressText) return;
        const std::string board = Board(*window);
        const int marked =
            static_cast<int>(board.size()) - static_cast<int>(std::count(board.begin(), board.end(), '.'));
        const std::string moveStatus = window->GetText(kIdMoveStatus);
        if (lastMoveStatus.empty()) {
            const bool first = moveStatus == kYourMoveText && marked == 0;
            Say("game: opponent=" + window->GetText(kIdOpponent) + " token=" + window->GetText(kIdOwnToken) +
                " first=" + (first ? "yes" : "no"));
        }
        lastMoveStatus = moveStatus;
        if (moveStatus != kYourMoveText || marked >= static_cast<int>(plan.cells.size())) return;
        const int cell = plan.cells[static_cast<std::size_t>(marked)];
        QPushButton* button = Button(*window, CellId(cell));
        if (!button->isEnabled()) return;
        Say("move: " + std::to_string(cell));
        button->click();
    });
    RunClientWindow(app, step, seconds);
    return result ? 0 : 1;
}

int RunStalledClient(int seconds) {
    DriverApp<QuilletDlg> app("Quillet", [] { return std::make_unique<QuilletDlg>(); });
    using Clock = std::chrono::steady_clock;
    // The last tick of the step timer: while the connect holds the window, no tick comes.
    Clock::time_point lastStep = Clock::now();
    bool failed = false;
    bool reported = false;
    shell::DialogWindow::SetMessageBoxHandler([&](std::string_view text, std::string_view caption) {
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastStep);
        Say("held: " + std::to_string(held.count()));
        Say("message: " + std::string(caption) + ": " + OneLine(text));
        if (caption == kConnectCaption && text == kConnectFailedText) failed = true;
    });
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        lastStep = Clock::now();
        QuilletDlg* window = app.window;
        if (window == nullptr || window->NativeWindow() == nullptr || window->HasEnded()) return;
        if (!failed || reported) return;
        reported = true;
        Say("contact: " + window->GetText(kIdDirectoryContact));
        Say("status: " + OneLine(window->GetText(kIdConnectionStatus)));
        Say(std::string("register: ") + (window->IsEnabled(kIdRegisterAlias) ? "enabled" : "disabled"));
        Say(std::string("socket: ") + (window->Core().IsServerSocketOpen() ? "open" : "closed"));
        Button(*window, kIdDone)->click();
    });
    RunClientWindow(app, step, seconds);
    return failed ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: e2e_driver server SECONDS\n"
                 "       e2e_driver client ALIAS OPPONENT choose|wait PLAN SECONDS\n"
                 "       e2e_driver stalled-client SECONDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, OnStop);
    std::signal(SIGINT, OnStop);
    // The window classes need the toolkit; the frame's start-up sequence runs inside Run*.
    QApplication application(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "server") return RunServer(std::atoi(args[1].c_str()));
    if (args.size() == 6 && args[0] == "client" && (args[3] == "choose" || args[3] == "wait")) {
        return RunClient({args[1], args[2], args[3] == "choose", ReadPlan(args[4])}, std::atoi(args[5].c_str()));
    }
    if (args.size() == 2 && args[0] == "stalled-client") return RunStalledClient(std::atoi(args[1].c_str()));
    return Usage();
}
