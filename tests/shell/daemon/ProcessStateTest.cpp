// What a headless program sets before it opens anything, each checked in a child process of its
// own so that the test process keeps its state: closed descriptors 0-2 on /dev/null, SIGCHLD
// back to its default when inherited as ignored, SIGPIPE ignored so a write to a gone reader
// reports EPIPE.

#include "shell/daemon/ProcessState.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "shell/daemon/HeadlessLoop.h"

namespace shell {
namespace {

// Runs `body` in a child; its exit status (0: every check held), or -1 when killed.
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsDevNull(int fd) {
    struct stat descriptor {};
    struct stat null {};
    return fstat(fd, &descriptor) == 0 && stat("/dev/null", &null) == 0 && descriptor.st_rdev == null.st_rdev &&
           S_ISCHR(descriptor.st_mode);
}

TEST(ProcessState, ClosedStandardDescriptorsAreOpenedOnDevNullBeforeTheLoopTakesOne) {
    EXPECT_EQ(InChild([] {
                  close(0);
                  close(1);
                  close(2);
                  const HeadlessLoop loop;
                  if (!loop.IsReady()) return 1;
                  for (int fd = 0; fd < 3; ++fd) {
                      if (!IsDevNull(fd)) return 10 + fd;
                  }
                  return 0;
              }),
              0);
}

TEST(ProcessState, OpenStandardDescriptorsAreLeftAsTheyAre) {
    EXPECT_EQ(InChild([] {
                  int ends[2];
                  if (pipe(ends) != 0 || dup2(ends[1], 1) != 1) return 1;
                  close(2);
                  if (!SetDaemonProcessState()) return 2;
                  struct stat out {};
                  if (fstat(1, &out) != 0 || !S_ISFIFO(out.st_mode)) return 3;
                  return IsDevNull(2) ? 0 : 4;
              }),
              0);
}

TEST(ProcessState, InheritedIgnoredSigchldIsSetBackToItsDefault) {
    EXPECT_EQ(InChild([] {
                  signal(SIGCHLD, SIG_IGN);
                  if (!SetDaemonProcessState()) return 1;
                  struct sigaction action {};
                  sigaction(SIGCHLD, nullptr, &action);
                  if (action.sa_handler != SIG_DFL) return 2;
                  // With SIGCHLD ignored the kernel would have reaped the child: no status.
                  const pid_t child = fork();
                  if (child == 0) _exit(7);
                  int status = 0;
                  return waitpid(child, &status, 0) == child && WEXITSTATUS(status) == 7 ? 0 : 3;
              }),
              0);
}

TEST(ProcessState, WriteToAGoneReaderIsEpipeNotTheSignal) {
    EXPECT_EQ(InChild([] {
                  signal(SIGPIPE, SIG_DFL);
                  if (!SetDaemonProcessState()) return 1;
                  int ends[2];
                  if (pipe(ends) != 0) return 2;
                  close(ends[0]);
                  const char line[] = "line\n";
                  return write(ends[1], line, sizeof line - 1) < 0 && errno == EPIPE ? 0 : 3;
              }),
              0);
}

}  // namespace
}  // namespace shell
