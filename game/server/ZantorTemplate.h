#pragma once
// Zantor's window as data: caption, size, frame and the table of its controls.

#include "shell/frame/DialogTemplate.h"

namespace game::server {

const shell::DialogTemplate& ZantorTemplate();

}  // namespace game::server
