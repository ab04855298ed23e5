#pragma once
// Identifiers of the election window (template 133) and its controls.

#include "shell/frame/DialogTemplate.h"

namespace election {

inline constexpr int kVorremundTemplateId = 133;
inline constexpr int kIdDone = shell::kIdCancel;  // "Done" is the cancel command
inline constexpr int kIdEventList = 2040;
inline constexpr int kIdClearEventList = 2041;
inline constexpr int kIdCurrentState = 2042;

}  // namespace election
