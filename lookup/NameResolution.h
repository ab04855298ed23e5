#pragma once
// One resolution of a typed name, ending as the text Kestrune shows for it.

#include <string>

#include "shell/net/HostResolver.h"

namespace lookup {

// The name goes to the resolver exactly as given (empty or not). The result is the first
// address of the answer, "Failed to get local address!" for an answer without an address, or
// the failure text of the resolver's error code.
std::string ResolveNameToText(const shell::HostResolver& resolver, const std::string& name);

}  // namespace lookup
