#pragma once
// Kestrune's window as data: template 102.

#include "shell/frame/DialogTemplate.h"

namespace lookup {

const shell::DialogTemplate& KestruneTemplate();

}  // namespace lookup
