#pragma once
// The Directory Service's table: service name to IPv4 endpoint, each entry stamped with the time
// of its last registration. An entry that is not registered again within the expiry time is
// dropped. The table holds a bounded number of names, so a flood of registrations cannot grow it
// without limit.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/net/Ipv4.h"

namespace directory {

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kMaxServices = 1024;

struct ServiceEntry {
    std::string name;
    shell::Ipv4Endpoint endpoint;
    Clock::time_point registered;
};

enum class RegisterOutcome {
    Added,      // a new name
    Refreshed,  // the same name at the same endpoint
    Replaced,   // the same name at another endpoint; the later registration wins
    Refused,    // a new name while the table is full
};

class ServiceRegistry {
public:
    explicit ServiceRegistry(Clock::duration expiry) : expiry_(expiry) {}

    // `previous` receives the endpoint that a Replaced registration superseded.
    RegisterOutcome Register(std::string_view name, const shell::Ipv4Endpoint& endpoint, Clock::time_point now,
                             shell::Ipv4Endpoint* previous = nullptr);
    std::optional<shell::Ipv4Endpoint> Find(std::string_view name) const;
    // Drops every entry whose last registration is at least the expiry time before `now`, and
    // returns the dropped entries.
    std::vector<ServiceEntry> Expire(Clock::time_point now);

    std::size_t Size() const { return entries_.size(); }
    Clock::duration Expiry() const { return expiry_; }

private:
    Clock::duration expiry_;
    std::map<std::string, ServiceEntry, std::less<>> entries_;
};

}  // namespace directory
