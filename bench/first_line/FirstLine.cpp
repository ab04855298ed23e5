// Starts a program and measures what a daemon costs to start: the time from just before its exec
// to its first line on standard output, its peak resident memory (VmHWM) SETTLE_MS after that
// line, and the peak over its whole life across every exec (the rusage of wait4), after SIGTERM.
// The program is spawned with posix_spawn (a vfork), so nothing but the exec comes between the
// first clock reading and the program, and this launcher's own small memory is the least that
// the whole-life peak can show. Only C library calls, so that it maps no C++ runtime of its own.
//   bench_first_line SETTLE_MS PROGRAM [ARG...]
// prints one line: "EXEC_TO_LINE_US VMHWM_KB MAXRSS_KB EXIT_STATUS", or a message on standard
// error and status 1 when the program wrote no line within 10 s.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

constexpr int kLineTimeoutMs = 10000;
constexpr int kExitTimeoutMs = 10000;

long long NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// VmHWM of the process in KiB, -1 when it cannot be read.
long PeakKb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(file);
    return kb;
}

// Reads the program's output until a newline arrives; false on timeout or end of output.
bool AwaitFirstLine(int fd) {
    const long long deadline = NowUs() + static_cast<long long>(kLineTimeoutMs) * 1000;
    char buffer[4096];
    for (;;) {
        const long long left = (deadline - NowUs()) / 1000;
        if (left <= 0) return false;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        if (std::memchr(buffer, '\n', static_cast<std::size_t>(got)) != nullptr) return true;
    }
}

// Keeps the program's output flowing while it settles, so that it never blocks on a full pipe.
void Drain(int fd, int ms) {
    const long long deadline = NowUs() + static_cast<long long>(ms) * 1000;
    char buffer[4096];
    for (long long left = ms; left > 0; left = (deadline - NowUs()) / 1000) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left)) > 0 && read(fd, buffer, sizeof buffer) <= 0) {
            usleep(static_cast<useconds_t>(left) * 1000);
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_first_line SETTLE_MS PROGRAM [ARG...]\n");
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    const long long start = NowUs();
    if (posix_spawnp(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "bench_first_line: cannot start %s\n", argv[2]);
        return 1;
    }
    close(pipeFds[1]);
    const bool line = AwaitFirstLine(pipeFds[0]);
    const long long ready = NowUs();
    if (!line) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "bench_first_line: %s wrote no line\n", argv[2]);
        return 1;
    }
    Drain(pipeFds[0], settleMs);
    const long peak = PeakKb(pid);
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    const long long exitDeadline = NowUs() + static_cast<long long>(kExitTimeoutMs) * 1000;
    char buffer[4096];
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (NowUs() > exitDeadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        pollfd entry{pipeFds[0], POLLIN, 0};
        if (poll(&entry, 1, 10) > 0 && read(pipeFds[0], buffer, sizeof buffer) <= 0) usleep(10000);
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%lld %ld %ld %d\n", ready - start, peak, usage.ru_maxrss, exitStatus);
    return 0;
}
