/*
 * Runs a single-threaded loop in which signals, timers and one watched descriptor all become
 * readable descriptors for one poll. The constructor blocks the signals and opens the signalfd,
 * and the destructor undoes this in reverse. Each RunOnce reads the pending signals, then calls
 * the reload, watch, timer and child handlers in that order, checking after each whether it asked
 * the loop to end. Handlers may start and stop timers or call Stop and Fail during a round, so the
 * state is checked again before each timer is delivered.
 */
#include "shell/daemon/HeadlessLoop.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "shell/daemon/ProcessState.h"

namespace shell {
namespace {

// Blocking, the signalfd and the final drain must use the same set: a signal in the signalfd's set
// that is not blocked would still take its normal action.
sigset_t TakenSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignalsTaken) sigaddset(&set, signal);
    return set;
}

constexpr long kNanosecondsPerMs = 1000000;
constexpr int kMsPerSecond = 1000;

}  // namespace

HeadlessLoop::HeadlessLoop() {
    processStateSet_ = SetDaemonProcessState();
    const sigset_t taken = TakenSignals();
    // Blocking comes before the signalfd, so no signal slips through between the two. On failure
    // signals_ stays closed and IsReady reports false.
    if (pthread_sigmask(SIG_BLOCK, &taken, &previousMask_) != 0) return;
    signals_ = FileDescriptor(signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC));
}

HeadlessLoop::~HeadlessLoop() {
    for (Timer& timer : timers_) timer.fd.Close();
    signals_.Close();
    // A signal that came after the last round stays pending and would be delivered, with its
    // default action, the moment the mask is lifted: take it first.
    const sigset_t taken = TakenSignals();
    // A zero timeout makes sigtimedwait return at once, with -1 when nothing is pending, which
    // ends the loop below.
    const timespec now{};
    while (sigtimedwait(&taken, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void HeadlessLoop::Fail(std::string_view reason) {
    if (!failed_) failureText_ = std::string(reason);
    failed_ = true;
}

HeadlessLoop::Timer* HeadlessLoop::FindTimer(int timerId) {
    for (Timer& timer : timers_) {
        // An open descriptor marks a slot as taken. Without that test an unused slot, whose id is
        // 0, would match a timer identified by 0.
        if (timer.fd.IsOpen() && timer.id == timerId) return &timer;
    }
    return nullptr;
}

const HeadlessLoop::Timer* HeadlessLoop::FindTimer(int timerId) const {
    for (const Timer& timer : timers_) {
        if (timer.fd.IsOpen() && timer.id == timerId) return &timer;
    }
    return nullptr;
}

bool HeadlessLoop::StartTimer(int timerId, int periodMs) {
    Timer* timer = FindTimer(timerId);
    if (timer == nullptr) {
        // Reached only for a new identifier. A stopped timer keeps its slot and descriptor, so
        // kMaxTimers limits the different identifiers used over the loop's life, not just the
        // timers running at once.
        for (Timer& free : timers_) {
            if (free.fd.IsOpen()) continue;
            free.fd = FileDescriptor(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
            if (!free.fd.IsOpen()) return false;
            free.id = timerId;
            timer = &free;
            break;
        }
        if (timer == nullptr) return false;
    }
    // 1500 ms becomes 1 s and 500,000,000 ns; the nanosecond part has to stay below one second.
    // The same value serves as first delay and interval, so the first tick comes one full period
    // from now.
    const timespec period{periodMs / kMsPerSecond, (periodMs % kMsPerSecond) * kNanosecondsPerMs};
    const itimerspec setting{period, period};
    timer->running = timerfd_settime(timer->fd.Get(), 0, &setting, nullptr) == 0;
    return timer->running;
}

void HeadlessLoop::StopTimer(int timerId) {
    Timer* timer = FindTimer(timerId);
    if (timer == nullptr) return;
    const itimerspec disarmed{};
    timerfd_settime(timer->fd.Get(), 0, &disarmed, nullptr);
    // Clearing this also keeps RunOnce from delivering an expiry that poll has already reported in
    // the current round.
    timer->running = false;
}

bool HeadlessLoop::IsTimerRunning(int timerId) const {
    const Timer* timer = FindTimer(timerId);
    return timer != nullptr && timer->running;
}

void HeadlessLoop::WatchReadable(int fd, std::function<void()> onReadable) {
    watchedFd_ = fd;
    onReadable_ = std::move(onReadable);
}

HeadlessLoop::Outcome HeadlessLoop::Asked() const {
    if (failed_) return Outcome::Failed;
    return stopRequested_ ? Outcome::Stopped : Outcome::Running;
}

HeadlessLoop::Outcome HeadlessLoop::RunOnce(const Handlers& handlers, int timeoutMs) {
    if (!IsReady() || failed_) return Outcome::Failed;
    if (stopRequested_) return Outcome::Stopped;
    // Entry 0 is the signalfd, entry i + 1 belongs to timers_[i], and the last one is the watched
    // descriptor: 8 entries for 6 timers.
    std::array<pollfd, kMaxTimers + 2> waits{};
    waits[0] = {signals_.Get(), POLLIN, 0};
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        // A slot without a running timer waits on nothing (poll ignores a negative descriptor).
        waits[i + 1] = {timers_[i].running ? timers_[i].fd.Get() : -1, POLLIN, 0};
    }
    pollfd& watched = waits.back();
    watched = {onReadable_ ? watchedFd_ : -1, POLLIN, 0};
    if (poll(waits.data(), waits.size(), timeoutMs) < 0) {
        // An interrupted wait is no failure; the caller just starts another round.
        return errno == EINTR ? Outcome::Running : Outcome::Failed;
    }

    // The signals are read until none is left and only noted here, so that a stop takes precedence
    // whatever the order of arrival. Several SIGCHLD lead to one call of the children handler.
    bool childEnded = false;
    bool reload = false;
    signalfd_siginfo info{};
    while (read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGCHLD) {
            childEnded = true;
        } else if (info.ssi_signo == SIGHUP && onReload_) {
            reload = true;
        } else {
            // Also reached by SIGHUP when no reload handler is set.
            stopRequested_ = true;
        }
    }
    // Nothing else of the round is delivered after a stop: no reload, watch, timer or children
    // handler runs.
    if (stopRequested_) return Outcome::Stopped;
    if (reload) {
        onReload_();
        if (Asked() != Outcome::Running) return Asked();
    }

    // A descriptor closed under the watch would wake every round: the watch ends.
    if ((watched.revents & POLLNVAL) != 0) {
        WatchReadable(-1, {});
    } else if (watched.revents != 0) {
        // Called for errors and hang-ups too, which poll reports without being asked, so the
        // handler must expect its read to fail or find the end.
        onReadable_();
        if (Asked() != Outcome::Running) return Asked();
    }

    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& timer = timers_[i];
        // The poll results are from the start of the round, while running is current. A timer
        // first started by a handler in this round has no result yet and waits for the next one.
        if ((waits[i + 1].revents & POLLIN) == 0 || !timer.running) continue;
        // Nothing to read when a handler earlier in this round restarted the timer: its period
        // begins again, so this expiry is not delivered.
        std::uint64_t expiries = 0;
        // Reading resets the expiry count, without which poll would report the timer again at
        // once. The count itself is not used: after three missed periods it is 3, and the handler
        // still runs once.
        if (read(timer.fd.Get(), &expiries, sizeof expiries) != static_cast<ssize_t>(sizeof expiries)) continue;
        if (handlers.timer) handlers.timer(timer.id);
        if (Asked() != Outcome::Running) return Asked();
    }
    if (childEnded && handlers.children) handlers.children();
    return Asked();
}

HeadlessLoop::Outcome HeadlessLoop::Run(const Handlers& handlers) {
    while (true) {
        const Outcome outcome = RunOnce(handlers, -1);
        if (outcome != Outcome::Running) return outcome;
    }
}

}  // namespace shell
