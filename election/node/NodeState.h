#pragma once
// The three states of an election node and the names the window shows for them.

#include <cstdint>
#include <string_view>

namespace election {

enum class NodeState : std::int32_t {
    Slave = 0,
    Candidate = 1,
    Master = 2,
};

// "Slave", "Candidate", "Master", or "Unknown" for any other value.
std::string_view StateName(NodeState state);

}  // namespace election
