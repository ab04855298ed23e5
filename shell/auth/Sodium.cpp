#include "shell/auth/Sodium.h"

#include <sodium.h>

namespace shell::auth {

bool StartSodium() {
    // 0 started now, 1 already started, -1 failed.
    return sodium_init() >= 0;
}

}  // namespace shell::auth
