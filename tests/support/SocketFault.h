#pragma once
// Makes accept(2), recv(2) or send(2) fail on demand in a test binary that links socket_fault.
// Linux gives some failures only under conditions a test cannot make on demand (a connection
// that died in the backlog, a kernel short of memory), so the binary is linked with these calls
// wrapped (ld --wrap): a failure armed here is returned without asking the kernel, and the
// socket stays as it was (a waiting connection stays in the backlog, received bytes stay
// queued, nothing is sent).

namespace test {

enum class SocketCall { Accept, Receive, Send };

inline constexpr int kAnySocket = -1;

// The next `count` calls of `call` on the socket `fd` (kAnySocket: on any socket) fail with
// `errnoValue`. Arming a call again replaces what was armed for it before.
void FailNext(SocketCall call, int errnoValue, int fd = kAnySocket, int count = 1);

}  // namespace test
