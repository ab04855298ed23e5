#pragma once
// What a program that runs unattended sets before it opens anything: it trusts no process state
// it inherited. A closed descriptor 0, 1 or 2 would be taken by the next open() (the loop's
// signalfd, a socket) and event lines would be written into it; an ignored SIGCHLD makes the
// kernel reap children itself, so no end of a child is ever seen; SIGPIPE would kill the
// program at the first write to a reader that is gone (as `| head -n 1` leaves it), with no
// connection shut down and nothing said.

namespace shell {

// Opens /dev/null on each of 0, 1, 2 that is closed, sets SIGCHLD to its default action and
// ignores SIGPIPE (every write then reports EPIPE, which the program handles). False when
// /dev/null cannot be opened or a disposition cannot be set.
bool SetDaemonProcessState();

}  // namespace shell
