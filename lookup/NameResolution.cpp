#include "lookup/NameResolution.h"

#include "lookup/ResolverTexts.h"
#include "shell/net/LocalAddress.h"

namespace lookup {

std::string ResolveNameToText(const shell::HostResolver& resolver, const std::string& name) {
    const shell::HostLookup lookup = resolver.Resolve(name);
    if (!lookup.entry) return ResolverFailureText(lookup.error);
    const shell::HostEntry& entry = *lookup.entry;
    if (!entry.hasAddressList || entry.addresses.empty()) {
        // The same words as the local address lookup, although the name need not be local.
        return std::string(shell::kLocalAddressFailureText);
    }
    return shell::FormatDotted(entry.addresses.front());
}

}  // namespace lookup
