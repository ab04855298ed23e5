#pragma once
// The election window as data: caption, size, frame and the table of its controls.

#include "shell/frame/DialogTemplate.h"

namespace election {

const shell::DialogTemplate& VorremundTemplate();

}  // namespace election
