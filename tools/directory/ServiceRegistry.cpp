/*
 * Keeps one entry per name, stamped by Register and removed by Expire.
 */
#include "tools/directory/ServiceRegistry.h"

namespace directory {

RegisterOutcome ServiceRegistry::Register(std::string_view name, const shell::Ipv4Endpoint& endpoint,
                                          Clock::time_point now, shell::Ipv4Endpoint* previous) {
    const auto found = entries_.find(name);
    if (found == entries_.end()) {
        // Only new names are refused, so a full table still refreshes and moves its existing ones.
        if (entries_.size() >= kMaxServices) return RegisterOutcome::Refused;
        entries_.emplace(std::string(name), ServiceEntry{std::string(name), endpoint, now});
        return RegisterOutcome::Added;
    }
    ServiceEntry& entry = found->second;
    const bool moved = entry.endpoint != endpoint;
    // Must come before the assignment below, which overwrites the old endpoint.
    if (moved && previous != nullptr) *previous = entry.endpoint;
    entry.endpoint = endpoint;
    entry.registered = now;
    return moved ? RegisterOutcome::Replaced : RegisterOutcome::Refreshed;
}

// Does not check age; the caller runs Expire first.
std::optional<shell::Ipv4Endpoint> ServiceRegistry::Find(std::string_view name) const {
    const auto found = entries_.find(name);
    if (found == entries_.end()) return std::nullopt;
    return found->second.endpoint;
}

std::vector<ServiceEntry> ServiceRegistry::Expire(Clock::time_point now) {
    std::vector<ServiceEntry> dropped;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // With a 30 s expiry, an entry stamped at 100 s stays at 129 s and goes at 130 s.
        if (now - it->second.registered >= expiry_) {
            dropped.push_back(std::move(it->second));
            // Erasing invalidates the iterator, so the loop continues from the one returned.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

}  // namespace directory
