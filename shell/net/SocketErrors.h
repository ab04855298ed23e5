#pragma once
// Socket error codes as the programs speak of them. The logic keeps the Windows Sockets numbers
// so that its rules read the same on every platform; the operating system's errno values are
// mapped onto them in one table (SocketErrors.cpp).

#include <string>

namespace shell {

inline constexpr int kNoSocketError = 0;

inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
// An errno value that has no Windows Sockets name keeps its number above this base, so that
// what the system said is not lost: ENOENT (2) becomes 20002.
inline constexpr int kUnnamedErrnoBase = 20000;

enum class SocketErrorClass {
    None,            // the call succeeded
    WouldBlock,      // nothing ready on a non-blocking socket; not an error
    ConnectionLost,  // network reset, aborted, reset, shut down, timed out, host or network
                     // unreachable (what Linux reports on a connection whose peer is gone)
    Other,
};

// Maps an errno value to its Windows Sockets code (0 maps to 0), or to kUnnamedErrnoBase plus
// the errno when it has none. No two errno values share a code, so each keeps its own text.
int SocketErrorFromErrno(int errnoValue);
// The same for a failed accept(2). Linux hands up there the network errors of a connection that
// died while it waited (ENETDOWN, EPROTO, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH,
// EOPNOTSUPP, ENETUNREACH, ECONNABORTED), which its manual says to treat like EAGAIN: they
// map to WSAEWOULDBLOCK, as nobody else is waiting.
int AcceptErrorFromErrno(int errnoValue);

SocketErrorClass ClassifySocketError(int code);

// The code with its name and the system's words for it, for log lines:
// "10054 WSAECONNRESET (Connection reset by peer)", "20002 errno 2 (No such file or directory)",
// "0 (no error)", or "12345 (unknown code)".
std::string SocketErrorText(int code);

}  // namespace shell
