#pragma once
// The event loop of a program that runs without a window: the periodic timers its logic starts
// and stops by identifier, as a window's timers, and the signals that end it or report a child.
// One thread, one poll(2) over a timerfd per timer and a signalfd. As with a window's timers, a
// tick that is late is delivered once, however many periods passed: ticks do not queue up.
//
// While a loop exists, SIGINT, SIGTERM, SIGCHLD and SIGHUP are blocked in the calling thread and read
// from the signalfd instead; a child started meanwhile has to be given an empty signal mask
// (kSignalsTaken says which signals to reset). The loop is the first thing a headless program
// opens, so it first sets the process state that a daemon must not inherit
// (SetDaemonProcessState: descriptors 0-2, SIGCHLD, SIGPIPE).

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "shell/net/FileDescriptor.h"

namespace shell {

inline constexpr std::array<int, 4> kSignalsTaken{SIGINT, SIGTERM, SIGCHLD, SIGHUP};
// What a program says when its loop cannot go on.
inline constexpr std::string_view kLoopFailedText = "the event loop failed";

class HeadlessLoop {
public:
    static constexpr int kMaxTimers = 6;

    struct Handlers {
        std::function<void(int timerId)> timer;
        // SIGCHLD arrived: one or more children may have ended.
        std::function<void()> children;
    };

    enum class Outcome {
        Running,  // RunOnce only: nothing ended the loop
        Stopped,  // SIGINT or SIGTERM, or Stop()
        Failed,   // the loop could not go on (poll or a timer failed), or Fail()
    };

    HeadlessLoop();
    ~HeadlessLoop();
    HeadlessLoop(const HeadlessLoop&) = delete;
    HeadlessLoop& operator=(const HeadlessLoop&) = delete;

    // False when the process state could not be set or the signals could not be taken over;
    // the loop is unusable then.
    bool IsReady() const { return processStateSet_ && signals_.IsOpen(); }

    // Starts the periodic timer, or restarts a running one with the new period, counted from now.
    // False when no timer can be had (all kMaxTimers in use, or the system refused one).
    bool StartTimer(int timerId, int periodMs);
    void StopTimer(int timerId);
    bool IsTimerRunning(int timerId) const;

    // Calls `onReadable` in each round in which `fd` is readable, before that round's timers, so
    // a program can take what arrived off a socket at once; a descriptor of -1 ends the watch.
    // One watch at a time; the caller keeps the descriptor open while it is watched.
    void WatchReadable(int fd, std::function<void()> onReadable);

    // Waits until something happens (at most `timeoutMs`, -1 for no limit) and delivers it: a stop
    // signal first, then each timer that expired, in the order they were first started, then
    // the children. A timer that a handler stops before its turn is not delivered.
    Outcome RunOnce(const Handlers& handlers, int timeoutMs);
    // RunOnce until the loop stops or fails.
    Outcome Run(const Handlers& handlers);
    // What SIGHUP ("systemctl reload") does: reread what can be reread (the key file), before
    // anything else of its round. Without it SIGHUP stops the loop, as its default action would
    // have ended the process.
    void OnReload(std::function<void()> reload) { onReload_ = std::move(reload); }

    // Ends Run after the current round (at once when called outside one).
    void Stop() { stopRequested_ = true; }
    // Ends Run after the current round as Failed, for the reason given (the first one given is
    // kept): the program could not have a timer it needs, or lost an event line.
    void Fail(std::string_view reason = kLoopFailedText);
    bool HasFailed() const { return failed_; }
    // Why the loop failed: the reason given to Fail, else kLoopFailedText.
    const std::string& FailureText() const { return failureText_; }

private:
    struct Timer {
        int id = 0;
        bool running = false;
        FileDescriptor fd;
    };
    Timer* FindTimer(int timerId);
    const Timer* FindTimer(int timerId) const;
    // What a handler asked for: Failed before Stopped.
    Outcome Asked() const;

    bool processStateSet_ = false;
    FileDescriptor signals_;
    sigset_t previousMask_{};
    std::array<Timer, kMaxTimers> timers_{};
    int watchedFd_ = -1;
    std::function<void()> onReadable_;
    std::function<void()> onReload_;
    bool stopRequested_ = false;
    bool failed_ = false;
    std::string failureText_{kLoopFailedText};
};

}  // namespace shell
