#include "shell/net/SocketErrors.h"

#include <cerrno>
#include <cstring>

namespace shell {
namespace {

struct ErrnoMapping {
    int errnoValue;
    int code;
    const char* name;
};

// One errno per code, so that a code's text is the words of the errno that caused it. EPIPE is
// what Linux gives for a send on a connection that the peer has reset or that we shut down
// ourselves; it counts as a lost connection, like WSAESHUTDOWN on Windows. ENFILE, ENOMEM and
// ESHUTDOWN have no Windows Sockets name of their own and keep their numbers (kUnnamedErrnoBase).
constexpr ErrnoMapping kErrnoTable[] = {
    {EINTR, WSAEINTR, "WSAEINTR"},
    {EBADF, WSAEBADF, "WSAEBADF"},
    {EACCES, WSAEACCES, "WSAEACCES"},
    {EFAULT, WSAEFAULT, "WSAEFAULT"},
    {EINVAL, WSAEINVAL, "WSAEINVAL"},
    {EMFILE, WSAEMFILE, "WSAEMFILE"},
    {EAGAIN, WSAEWOULDBLOCK, "WSAEWOULDBLOCK"},
    {EINPROGRESS, WSAEINPROGRESS, "WSAEINPROGRESS"},
    {EALREADY, WSAEALREADY, "WSAEALREADY"},
    {ENOTSOCK, WSAENOTSOCK, "WSAENOTSOCK"},
    {EMSGSIZE, WSAEMSGSIZE, "WSAEMSGSIZE"},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {EADDRINUSE, WSAEADDRINUSE, "WSAEADDRINUSE"},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {ENETDOWN, WSAENETDOWN, "WSAENETDOWN"},
    {ENETUNREACH, WSAENETUNREACH, "WSAENETUNREACH"},
    {ENETRESET, WSAENETRESET, "WSAENETRESET"},
    {ECONNABORTED, WSAECONNABORTED, "WSAECONNABORTED"},
    {ECONNRESET, WSAECONNRESET, "WSAECONNRESET"},
    {EPIPE, WSAESHUTDOWN, "WSAESHUTDOWN"},
    {ENOBUFS, WSAENOBUFS, "WSAENOBUFS"},
    {EISCONN, WSAEISCONN, "WSAEISCONN"},
    {ENOTCONN, WSAENOTCONN, "WSAENOTCONN"},
    {ETIMEDOUT, WSAETIMEDOUT, "WSAETIMEDOUT"},
    {ECONNREFUSED, WSAECONNREFUSED, "WSAECONNREFUSED"},
    {EHOSTUNREACH, WSAEHOSTUNREACH, "WSAEHOSTUNREACH"},
};

constexpr int kAcceptPendingNetworkErrors[] = {
    ENETDOWN, EPROTO, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH, ECONNABORTED,
};

// ESHUTDOWN, a send after the socket was shut down, is a lost connection as WSAESHUTDOWN is.
constexpr int kShutdownErrnoCode = kUnnamedErrnoBase + ESHUTDOWN;

}  // namespace

int AcceptErrorFromErrno(int errnoValue) {
    for (const int pending : kAcceptPendingNetworkErrors) {
        if (pending == errnoValue) return WSAEWOULDBLOCK;
    }
    return SocketErrorFromErrno(errnoValue);
}

int SocketErrorFromErrno(int errnoValue) {
    if (errnoValue == 0) return kNoSocketError;
    // EWOULDBLOCK equals EAGAIN on Linux but need not elsewhere.
    if (errnoValue == EWOULDBLOCK) return WSAEWOULDBLOCK;
    for (const ErrnoMapping& row : kErrnoTable) {
        if (row.errnoValue == errnoValue) return row.code;
    }
    return kUnnamedErrnoBase + errnoValue;
}

SocketErrorClass ClassifySocketError(int code) {
    switch (code) {
        case kNoSocketError: return SocketErrorClass::None;
        case WSAEWOULDBLOCK: return SocketErrorClass::WouldBlock;
        case WSAENETRESET:
        case WSAECONNABORTED:
        case WSAECONNRESET:
        case WSAESHUTDOWN:
        case WSAETIMEDOUT:
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
        case kShutdownErrnoCode: return SocketErrorClass::ConnectionLost;
        default: return SocketErrorClass::Other;
    }
}

std::string SocketErrorText(int code) {
    const std::string number = std::to_string(code);
    if (code == kNoSocketError) return number + " (no error)";
    for (const ErrnoMapping& row : kErrnoTable) {
        if (row.code == code) return number + " " + row.name + " (" + std::strerror(row.errnoValue) + ")";
    }
    if (code > kUnnamedErrnoBase) {
        const int errnoValue = code - kUnnamedErrnoBase;
        return number + " errno " + std::to_string(errnoValue) + " (" + std::strerror(errnoValue) + ")";
    }
    return number + " (unknown code)";
}

}  // namespace shell
