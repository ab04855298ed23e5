#pragma once
// Makes accept(2) fail on demand in a test binary that links accept_fault. Linux does not hand
// up the network errors of a connection that died in the backlog when a test asks for them, so
// the binary is linked with accept4 wrapped (ld --wrap): a failure armed here is returned
// without asking the kernel, and the connection that waits stays in the backlog.

namespace testsupport {

// The next `count` accept calls of this process fail with `errnoValue`.
void FailNextAccepts(int errnoValue, int count = 1);

}  // namespace testsupport
