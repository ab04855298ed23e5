/*
 * Gives each node state its fixed display text.
 */
#include "election/node/NodeState.h"

namespace election {

std::string_view StateName(NodeState state) {
    switch (state) {
        case NodeState::Slave: return "Slave";
        case NodeState::Candidate: return "Candidate";
        case NodeState::Master: return "Master";
    }
    // Reached only by a value cast in from outside the enumerators.
    return "Unknown";
}

}  // namespace election
