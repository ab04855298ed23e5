#pragma once
// Identifiers of Kestrune's window and its controls, shared by the template and the window code.

#include "shell/frame/DialogTemplate.h"

namespace lookup {

inline constexpr int kKestruneTemplateId = 102;

// "Done" carries the cancel identifier, so the frame ends the window on it.
inline constexpr int kIdDone = shell::kIdCancel;
inline constexpr int kIdMachineName = 104;  // official name of the local computer
inline constexpr int kIdAddressType = 105;  // address family text of the local computer
inline constexpr int kIdAddressList = 106;  // every address of the local computer
inline constexpr int kIdDomainName = 107;   // name to resolve, typed by the user
inline constexpr int kIdIpAddress = 108;    // result of the last resolution
inline constexpr int kIdResolve = 109;

}  // namespace lookup
