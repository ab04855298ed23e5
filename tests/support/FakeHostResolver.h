#pragma once
// A resolver that answers from a table (or with one answer for every name) and records every
// name it was asked for.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/net/HostResolver.h"

namespace test {

inline shell::HostEntry EntryWith(std::string officialName, std::vector<shell::Ipv4Address> addresses,
                                  int family = shell::kAddressFamilyInet) {
    shell::HostEntry entry;
    entry.officialName = std::move(officialName);
    entry.family = family;
    entry.addresses = std::move(addresses);
    return entry;
}

inline shell::HostLookup Answer(shell::HostEntry entry) {
    shell::HostLookup lookup;
    lookup.entry = std::move(entry);
    return lookup;
}

inline shell::HostLookup Failure(int code) {
    shell::HostLookup lookup;
    lookup.error = code;
    return lookup;
}

class FakeHostResolver final : public shell::HostResolver {
public:
    std::optional<std::string> computerName = "fakehost";
    std::map<std::string, shell::HostLookup> answers;
    // What any name missing from `answers` gets.
    shell::HostLookup otherwise = Failure(shell::WSAHOST_NOT_FOUND);
    mutable std::vector<std::string> asked;

    std::optional<std::string> ComputerName() const override { return computerName; }

    shell::HostLookup Resolve(const std::string& name) const override {
        asked.push_back(name);
        const auto found = answers.find(name);
        return found != answers.end() ? found->second : otherwise;
    }
};

}  // namespace test
