#pragma once
// The words Kestrune shows for a host entry's address family and for a failed resolution.

#include <string>
#include <string_view>

namespace lookup {

// "AF_UNSPEC", "AF_UNIX", "AF_INET", or "Other" for any other family number.
std::string_view AddressFamilyText(int family);

// The text of a resolver failure code; a code outside the table gives "gethostbyname error %d".
std::string ResolverFailureText(int code);

}  // namespace lookup
