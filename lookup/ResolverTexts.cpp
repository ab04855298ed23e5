#include "lookup/ResolverTexts.h"

#include <cstdio>

#include "shell/net/HostResolver.h"

namespace lookup {
namespace {

struct FamilyRow {
    int family;
    std::string_view text;
};

constexpr FamilyRow kFamilyTable[] = {
    {0, "AF_UNSPEC"},
    {1, "AF_UNIX"},
    {2, "AF_INET"},
};

constexpr std::string_view kOtherFamilyText = "Other";

struct FailureRow {
    int code;
    std::string_view text;
};

// The codes come from shell::SystemHostResolver, which turns glibc's h_errno after a failed
// gethostbyname into these numbers:
//   HOST_NOT_FOUND (1): no source knows the name; with "hosts: files" that is simply a name
//     missing from /etc/hosts, with DNS an authoritative "no such name"    -> 11001
//   TRY_AGAIN (2): no authoritative answer; a DNS server that is configured but unreachable,
//     timed out or answered with a server failure                          -> 11002
//   NO_RECOVERY (3): a failure that asking again will not cure, such as a refused query
//     (glibc also gives it for the empty name when DNS is in nsswitch.conf) -> 11003
//   NO_DATA / NO_ADDRESS (4): the name exists but has no IPv4 address      -> 11004
// Any other outcome is NETDB_INTERNAL, a failure of the system itself (no memory, no file
// descriptor, ...). Its errno is reported as the matching Windows Sockets code (WSAEMFILE
// 10024, WSAENOBUFS 10055, ..., 20000 plus the errno for one with no such name), which lands in
// "gethostbyname error %d" below; with no errno at all it is reported as 11003.
constexpr FailureRow kFailureTable[] = {
    {shell::WSAHOST_NOT_FOUND, "Authoritative host not found"},
    {shell::WSATRY_AGAIN, "Nonauthoritative host not found / Server failure"},
    {shell::WSANO_RECOVERY, "Nonrecoverable error"},
    {shell::WSANO_DATA, "Valid name, no data of requested type"},
};

constexpr char kOtherFailureFormat[] = "gethostbyname error %d";

}  // namespace

std::string_view AddressFamilyText(int family) {
    for (const FamilyRow& row : kFamilyTable) {
        if (row.family == family) return row.text;
    }
    return kOtherFamilyText;
}

std::string ResolverFailureText(int code) {
    for (const FailureRow& row : kFailureTable) {
        if (row.code == code) return std::string(row.text);
    }
    // "gethostbyname error " and the decimal digits of any int fit with room to spare.
    char text[48];
    std::snprintf(text, sizeof text, kOtherFailureFormat, code);
    return text;
}

}  // namespace lookup
