/*
 * Asks the resolver for the computer's name, resolves that name and turns the entry into display
 * texts, giving up with nullopt as soon as either step fails.
 */
#include "lookup/LocalComputerDetails.h"

#include "lookup/ResolverTexts.h"

namespace lookup {

std::optional<LocalComputerDetails> DescribeLocalComputer(const shell::HostResolver& resolver) {
    const std::optional<std::string> name = resolver.ComputerName();
    if (!name) return std::nullopt;
    const shell::HostLookup lookup = resolver.Resolve(*name);
    if (!lookup.entry) return std::nullopt;

    const shell::HostEntry& entry = *lookup.entry;
    LocalComputerDetails details;
    details.officialName = entry.officialName;
    details.familyText = std::string(AddressFamilyText(entry.family));
    // An entry without an address list still counts as success: name and family are returned with
    // no addresses.
    if (entry.hasAddressList) {
        for (const shell::Ipv4Address& address : entry.addresses) {
            details.addresses.push_back(shell::FormatDotted(address));
        }
    }
    return details;
}

}  // namespace lookup
