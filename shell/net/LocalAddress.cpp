/*
 * Finds the machine's own IPv4 address by resolving its computer name, with the network interfaces
 * as a second source when the name leads to loopback. Failure is reported through the sink, which
 * is also asked to cancel. The shorter overloads choose the resolver and interface list and pass
 * on to the first.
 */
#include "shell/net/LocalAddress.h"

namespace shell {

std::optional<Ipv4Address> LookupLocalAddress(const HostResolver& resolver, const InterfaceList& interfaces,
                                              LookupFailureSink& failure, std::string_view caption) {
    std::optional<Ipv4Address> found;
    if (const std::optional<std::string> name = resolver.ComputerName()) {
        const HostLookup lookup = resolver.Resolve(*name);
        if (lookup.entry && lookup.entry->hasAddressList && !lookup.entry->addresses.empty()) {
            found = lookup.entry->addresses.front();
        }
    }
    // No name, a failed lookup and an empty address list all end here with the same message.
    if (!found) {
        failure.ShowLookupFailure(kLocalAddressFailureText, caption);
        failure.RequestCancel();
        return std::nullopt;
    }
    if (IsLoopback(*found)) {
        const std::vector<Ipv4Address> up = interfaces.UpNonLoopbackAddresses();
        if (!up.empty()) found = up.front();
    }
    return found;
}

std::optional<Ipv4Address> LookupLocalAddress(LookupFailureSink& failure, std::string_view caption) {
    const SystemHostResolver resolver;
    const SystemInterfaceList interfaces;
    return LookupLocalAddress(resolver, interfaces, failure, caption);
}

std::optional<Ipv4Address> LookupLocalAddress(const LocalAddressSource& source, LookupFailureSink& failure,
                                              std::string_view caption) {
    // Both parts are needed: a source with one of them null uses the system pair.
    if (source.resolver == nullptr || source.interfaces == nullptr) return LookupLocalAddress(failure, caption);
    return LookupLocalAddress(*source.resolver, *source.interfaces, failure, caption);
}

}  // namespace shell
