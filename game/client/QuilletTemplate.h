#pragma once
// Window template 1060: the client's game window as a table of controls.

#include "shell/frame/DialogTemplate.h"

namespace game::client {

const shell::DialogTemplate& QuilletTemplate();

}  // namespace game::client
