#pragma once
// The host-name resolver behind a small interface, so that every outcome can be tested without
// a network. The real one (SystemHostResolver) asks the system resolver and blocks until it
// answers.

#include <optional>
#include <string>
#include <vector>

#include "shell/net/Ipv4.h"

namespace shell {

// The computer name is read into a buffer of this size: at most 79 characters and a NUL.
inline constexpr int kComputerNameBufferSize = 80;

// Resolver failure codes as the programs report them (the Windows Sockets numbers).
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

inline constexpr int kAddressFamilyInet = 2;

struct HostEntry {
    std::string officialName;
    int family = kAddressFamilyInet;
    // False stands for an entry that carries no address list at all.
    bool hasAddressList = true;
    std::vector<Ipv4Address> addresses;  // in the resolver's order
};

struct HostLookup {
    std::optional<HostEntry> entry;  // empty when the resolver failed
    int error = 0;                   // the failure code when `entry` is empty
};

class HostResolver {
public:
    virtual ~HostResolver() = default;
    // The computer's name, or nothing when it cannot be read.
    [[nodiscard]] virtual std::optional<std::string> ComputerName() const = 0;
    [[nodiscard]] virtual HostLookup Resolve(const std::string& name) const = 0;
};

// The IPv4 addresses of the interfaces that are up and not loopback, in the system's order.
class InterfaceList {
public:
    virtual ~InterfaceList() = default;
    virtual std::vector<Ipv4Address> UpNonLoopbackAddresses() const = 0;
};

class SystemHostResolver final : public HostResolver {
public:
    [[nodiscard]] std::optional<std::string> ComputerName() const override;
    [[nodiscard]] HostLookup Resolve(const std::string& name) const override;
};

class SystemInterfaceList final : public InterfaceList {
public:
    std::vector<Ipv4Address> UpNonLoopbackAddresses() const override;
};

// Maps a glibc h_errno value to the failure code reported in HostLookup::error.
int ResolverErrorFromHerrno(int herrno, int errnoValue);

}  // namespace shell
