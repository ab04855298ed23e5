#pragma once
// The computer as the local address lookup sees it, without the machine: its name resolves to
// `address` (or fails as an unknown name when there is none) and no interface but loopback is up,
// so a loopback answer is kept.

#include <optional>
#include <string>
#include <vector>

#include "shell/net/HostResolver.h"
#include "shell/net/Ipv4.h"
#include "shell/net/LocalAddress.h"

namespace test {

class FakeLocalHost final : public shell::HostResolver, public shell::InterfaceList {
public:
    explicit FakeLocalHost(std::optional<shell::Ipv4Address> address) : address(address) {}

    // Empty: the computer's name cannot be read.
    std::optional<std::string> name = "fake-host";
    std::optional<shell::Ipv4Address> address;

    shell::LocalAddressSource Source() const { return {this, this}; }

    std::optional<std::string> ComputerName() const override { return name; }
    shell::HostLookup Resolve(const std::string& asked) const override {
        if (!address) return {std::nullopt, shell::WSAHOST_NOT_FOUND};
        shell::HostEntry entry;
        entry.officialName = asked;
        entry.addresses = {*address};
        return {entry, 0};
    }
    std::vector<shell::Ipv4Address> UpNonLoopbackAddresses() const override { return {}; }
};

}  // namespace test
