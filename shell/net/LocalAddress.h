#pragma once
// The local host address that Zantor, Quillet and Vorremund use: the computer's name, resolved,
// first IPv4 address of the answer.

#include <optional>
#include <string_view>

#include "shell/net/HostResolver.h"
#include "shell/net/Ipv4.h"

namespace shell {

inline constexpr std::string_view kLocalAddressFailureText = "Failed to get local address!";

// Where the failure of the lookup is reported: a message box, then the cancel of the window.
// Every program's view interface extends it and the frame's DialogWindow implements it, both
// virtually, so a window that is its program's view has one implementation: its own.
class LookupFailureSink {
public:
    virtual ~LookupFailureSink() = default;
    virtual void ShowLookupFailure(std::string_view text, std::string_view caption) = 0;
    virtual void RequestCancel() = 0;
};

// Where a program takes its local address from. Both null: the system's resolver and interface
// list. Tests give their own, which must outlive the window that looks the address up.
struct LocalAddressSource {
    const HostResolver* resolver = nullptr;
    const InterfaceList* interfaces = nullptr;
};

// Debian-like systems often resolve the host's own name to a loopback alias such as 127.0.1.1;
// a server listening there is unreachable from the network and every election node would share
// one identity. So a loopback answer is replaced by the first address of an interface that is up
// and not loopback, when there is one.
[[nodiscard]] std::optional<Ipv4Address> LookupLocalAddress(const HostResolver& resolver,
                                                            const InterfaceList& interfaces, LookupFailureSink& failure,
                                                            std::string_view caption);

// The same with the system's resolver and interfaces.
[[nodiscard]] std::optional<Ipv4Address> LookupLocalAddress(LookupFailureSink& failure, std::string_view caption);

// The same with the source's resolver and interfaces, or the system's when it has none.
[[nodiscard]] std::optional<Ipv4Address> LookupLocalAddress(const LocalAddressSource& source,
                                                            LookupFailureSink& failure, std::string_view caption);

}  // namespace shell
