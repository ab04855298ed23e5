#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/net/HostResolver.h"
#include "shell/net/SocketErrors.h"

namespace shell {
namespace {

struct HerrnoMapping {
    int herrno;
    int code;
};

// glibc reports the four outcomes of a host-name resolution with the same numbers 1 to 4 that
// the Windows Sockets resolver offsets by 11000. NO_ADDRESS is an alias of NO_DATA.
constexpr HerrnoMapping kHerrnoTable[] = {
    {HOST_NOT_FOUND, WSAHOST_NOT_FOUND},
    {TRY_AGAIN, WSATRY_AGAIN},
    {NO_RECOVERY, WSANO_RECOVERY},
    {NO_DATA, WSANO_DATA},
};

}  // namespace

// Any other outcome is NETDB_INTERNAL (-1): a failure of the system itself, whose errno then
// says what went wrong; it is reported as that errno's socket error code (SocketErrors.h), or
// as WSANO_RECOVERY when errno holds nothing.
int ResolverErrorFromHerrno(int herrno, int errnoValue) {
    for (const HerrnoMapping& row : kHerrnoTable) {
        if (row.herrno == herrno) return row.code;
    }
    const int code = SocketErrorFromErrno(errnoValue);
    return code == kNoSocketError ? WSANO_RECOVERY : code;
}

std::optional<std::string> SystemHostResolver::ComputerName() const {
    char name[kComputerNameBufferSize] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    name[kComputerNameBufferSize - 1] = '\0';
    return std::string(name);
}

HostLookup SystemHostResolver::Resolve(const std::string& name) const {
    HostLookup lookup;
    errno = 0;
    const hostent* host = ::gethostbyname(name.c_str());
    if (host == nullptr) {
        lookup.error = ResolverErrorFromHerrno(h_errno, errno);
        return lookup;
    }
    HostEntry entry;
    entry.officialName = host->h_name != nullptr ? host->h_name : "";
    entry.family = host->h_addrtype;
    entry.hasAddressList = host->h_addr_list != nullptr;
    if (entry.hasAddressList && host->h_length == 4) {
        for (char** item = host->h_addr_list; *item != nullptr; ++item) {
            Ipv4Address address;
            std::memcpy(address.bytes.data(), *item, 4);
            entry.addresses.push_back(address);
        }
    }
    lookup.entry = std::move(entry);
    return lookup;
}

std::vector<Ipv4Address> SystemInterfaceList::UpNonLoopbackAddresses() const {
    std::vector<Ipv4Address> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
        if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* inet = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
        Ipv4Address address;
        std::memcpy(address.bytes.data(), &inet->sin_addr.s_addr, 4);
        if (!IsLoopback(address)) addresses.push_back(address);
    }
    ::freeifaddrs(list);
    return addresses;
}

}  // namespace shell
