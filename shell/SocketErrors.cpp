#include "shell/SocketErrors.h"

#include <cerrno>

namespace shell {
namespace {

struct ErrnoMapping {
    int errnoValue;
    int code;
};

// EPIPE is what Linux gives for a send on a connection that the peer has reset or that we shut
// down ourselves; it counts as a lost connection, like WSAESHUTDOWN on Windows.
constexpr ErrnoMapping kErrnoTable[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EMSGSIZE, WSAEMSGSIZE},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAESHUTDOWN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

constexpr int kAcceptPendingNetworkErrors[] = {
    ENETDOWN, EPROTO, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH, ECONNABORTED,
};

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
    return WSAEUNKNOWN;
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
        case WSAENETUNREACH: return SocketErrorClass::ConnectionLost;
        default: return SocketErrorClass::Other;
    }
}

}  // namespace shell
