#pragma once
// The cryptographic library's one start: every program calls StartSodium() once, before it reads
// a key file or draws a random value. It is safe to call again.

namespace shell::auth {

// False when the library cannot start (no random source): the program cannot use a key.
[[nodiscard]] bool StartSodium();

}  // namespace shell::auth
