#pragma once
// How the resolver sees the local computer: the answer for the computer's own name, as texts.

#include <optional>
#include <string>
#include <vector>

#include "shell/net/HostResolver.h"

namespace lookup {

struct LocalComputerDetails {
    std::string officialName;            // the resolver's name, possibly fully qualified
    std::string familyText;              // from the address family table
    std::vector<std::string> addresses;  // "%d.%d.%d.%d", in the resolver's order
};

// Reads the computer name and resolves it. Nothing when the name cannot be read or resolved.
// The answer is taken as the resolver gives it: a loopback address stays a loopback address.
std::optional<LocalComputerDetails> DescribeLocalComputer(const shell::HostResolver& resolver);

}  // namespace lookup
