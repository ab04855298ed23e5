// The errno-to-code table, the sorting of codes into classes, and the resolver's codes.

#include <netdb.h>
#include <cerrno>

#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "shell/net/HostResolver.h"
#include "shell/net/SocketErrors.h"

namespace shell {
namespace {

// Table rows drive the mapping functions for ordinary calls, for accept and for the resolver, and
// codes are then sorted into classes and turned into text. The code is the link between these
// steps: an errno or h_errno becomes a code, and class and text are derived from the code alone.
// Two errno values sharing a code could therefore not be told apart later, which the loop over
// kErrnoValues guards against.
struct ErrnoCase {
    const char* name;
    int errnoValue;
    // The errno tables give named codes as plain numbers, so the expectation does not depend on
    // how the WSA constants are defined.
    int code;
    SocketErrorClass errorClass;
};

void PrintTo(const ErrnoCase& row, std::ostream* out) { *out << row.name; }

class SocketErrorFromErrnoTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(SocketErrorFromErrnoTest, MapsAndClassifies) {
    const ErrnoCase& row = GetParam();
    EXPECT_EQ(SocketErrorFromErrno(row.errnoValue), row.code);
    // Classifies the expected code, not the one just returned, so a wrong mapping and a wrong
    // class show up as separate failures.
    EXPECT_EQ(ClassifySocketError(row.code), row.errorClass);
}

// An errno without a name of its own becomes 20000 plus its number, outside the 10000 range of the
// named codes: ENOENT is 2 and gives 20002. EPIPE takes 10058, so ESHUTDOWN has to go to 20108 to
// stay distinct, though both count as a lost connection.
constexpr ErrnoCase kErrnoCases[] = {
    {"none", 0, kNoSocketError, SocketErrorClass::None},
    {"EAGAIN", EAGAIN, 10035, SocketErrorClass::WouldBlock},
    {"EWOULDBLOCK", EWOULDBLOCK, 10035, SocketErrorClass::WouldBlock},
    {"ENETRESET", ENETRESET, 10052, SocketErrorClass::ConnectionLost},
    {"ECONNABORTED", ECONNABORTED, 10053, SocketErrorClass::ConnectionLost},
    {"ECONNRESET", ECONNRESET, 10054, SocketErrorClass::ConnectionLost},
    {"EPIPE", EPIPE, 10058, SocketErrorClass::ConnectionLost},
    // No Windows Sockets name of its own, but as lost as WSAESHUTDOWN.
    {"ESHUTDOWN_unnamed", ESHUTDOWN, 20000 + ESHUTDOWN, SocketErrorClass::ConnectionLost},
    {"ETIMEDOUT", ETIMEDOUT, 10060, SocketErrorClass::ConnectionLost},
    {"EADDRINUSE", EADDRINUSE, 10048, SocketErrorClass::Other},
    {"ECONNREFUSED", ECONNREFUSED, 10061, SocketErrorClass::Other},
    {"ENOTCONN", ENOTCONN, 10057, SocketErrorClass::Other},
    {"EINPROGRESS", EINPROGRESS, 10036, SocketErrorClass::Other},
    {"EMSGSIZE", EMSGSIZE, 10040, SocketErrorClass::Other},
    // What Linux reports on a connected socket whose peer can no longer be reached.
    {"ENETUNREACH", ENETUNREACH, 10051, SocketErrorClass::ConnectionLost},
    {"EHOSTUNREACH", EHOSTUNREACH, 10065, SocketErrorClass::ConnectionLost},
    {"EACCES", EACCES, 10013, SocketErrorClass::Other},
    {"EBADF", EBADF, 10009, SocketErrorClass::Other},
    {"EINTR", EINTR, 10004, SocketErrorClass::Other},
    {"EINVAL", EINVAL, 10022, SocketErrorClass::Other},
    {"ENOTSOCK", ENOTSOCK, 10038, SocketErrorClass::Other},
    // An errno without a Windows Sockets name keeps its number.
    {"ENOENT_unnamed", ENOENT, 20000 + ENOENT, SocketErrorClass::Other},
    {"EPROTO_unnamed", EPROTO, 20000 + EPROTO, SocketErrorClass::Other},
    // Out of descriptors or memory system-wide: not WSAEMFILE or WSAENOBUFS, whose words differ.
    {"ENFILE_unnamed", ENFILE, 20000 + ENFILE, SocketErrorClass::Other},
    {"ENOMEM_unnamed", ENOMEM, 20000 + ENOMEM, SocketErrorClass::Other},
    {"EMFILE", EMFILE, 10024, SocketErrorClass::Other},
    {"ENOBUFS", ENOBUFS, 10055, SocketErrorClass::Other},
};

// EAGAIN and EWOULDBLOCK are the same value on Linux, so the test names come from the row's name
// and not from the number, which would repeat.
INSTANTIATE_TEST_SUITE_P(Table, SocketErrorFromErrnoTest, ::testing::ValuesIn(kErrnoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A separate fixture, because a TEST_P body runs for all the rows instantiated on its fixture: on
// a shared one, the accept rows would also go through SocketErrorFromErrno and fail there.
class AcceptErrorFromErrnoTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(AcceptErrorFromErrnoTest, MapsAndClassifies) {
    const ErrnoCase& row = GetParam();
    // The same errno can have another code here than in the ordinary table: ECONNABORTED gives
    // 10053 there and 10035 here, which turns its class from ConnectionLost into WouldBlock.
    // ECONNRESET is not among the waiting ones and keeps 10054.
    EXPECT_EQ(AcceptErrorFromErrno(row.errnoValue), row.code);
    EXPECT_EQ(ClassifySocketError(row.code), row.errorClass);
}

// accept(2) hands up the network errors of a connection that died in the backlog; those wait
// like EAGAIN. Everything else keeps its ordinary code.
constexpr ErrnoCase kAcceptCases[] = {
    {"EAGAIN", EAGAIN, 10035, SocketErrorClass::WouldBlock},
    {"ENETDOWN", ENETDOWN, 10035, SocketErrorClass::WouldBlock},
    {"EPROTO", EPROTO, 10035, SocketErrorClass::WouldBlock},
    {"ENOPROTOOPT", ENOPROTOOPT, 10035, SocketErrorClass::WouldBlock},
    {"EHOSTDOWN", EHOSTDOWN, 10035, SocketErrorClass::WouldBlock},
    {"ENONET", ENONET, 10035, SocketErrorClass::WouldBlock},
    {"EHOSTUNREACH", EHOSTUNREACH, 10035, SocketErrorClass::WouldBlock},
    {"EOPNOTSUPP", EOPNOTSUPP, 10035, SocketErrorClass::WouldBlock},
    {"ENETUNREACH", ENETUNREACH, 10035, SocketErrorClass::WouldBlock},
    {"ECONNABORTED", ECONNABORTED, 10035, SocketErrorClass::WouldBlock},
    {"none", 0, kNoSocketError, SocketErrorClass::None},
    {"EMFILE", EMFILE, 10024, SocketErrorClass::Other},
    {"ENOBUFS", ENOBUFS, 10055, SocketErrorClass::Other},
    {"EINVAL", EINVAL, 10022, SocketErrorClass::Other},
    {"EBADF", EBADF, 10009, SocketErrorClass::Other},
    {"ECONNRESET", ECONNRESET, 10054, SocketErrorClass::ConnectionLost},
};

INSTANTIATE_TEST_SUITE_P(Accept, AcceptErrorFromErrnoTest, ::testing::ValuesIn(kAcceptCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClassCase {
    int code;
    SocketErrorClass errorClass;
};

void PrintTo(const ClassCase& row, std::ostream* out) { *out << row.code; }

class ClassifySocketErrorTest : public ::testing::TestWithParam<ClassCase> {};

// Unreachable and down are sorted differently: WSAENETUNREACH is a lost connection, WSAENETDOWN is
// Other. Codes outside the named range, such as 20002 and -1, must fall into Other as well and not
// into None.
TEST_P(ClassifySocketErrorTest, SortsCode) { EXPECT_EQ(ClassifySocketError(GetParam().code), GetParam().errorClass); }

// Codes as the programs see them, including ones no errno maps to.
constexpr ClassCase kClassCases[] = {
    {kNoSocketError, SocketErrorClass::None},
    {WSAEWOULDBLOCK, SocketErrorClass::WouldBlock},
    {WSAENETRESET, SocketErrorClass::ConnectionLost},
    {WSAECONNABORTED, SocketErrorClass::ConnectionLost},
    {WSAECONNRESET, SocketErrorClass::ConnectionLost},
    {WSAESHUTDOWN, SocketErrorClass::ConnectionLost},
    {WSAETIMEDOUT, SocketErrorClass::ConnectionLost},
    {WSAEHOSTUNREACH, SocketErrorClass::ConnectionLost},
    {WSAENETUNREACH, SocketErrorClass::ConnectionLost},
    {WSAENETDOWN, SocketErrorClass::Other},
    {WSAECONNREFUSED, SocketErrorClass::Other},
    {WSAENOTCONN, SocketErrorClass::Other},
    {WSAEINPROGRESS, SocketErrorClass::Other},
    {20000 + ENOENT, SocketErrorClass::Other},
    {-1, SocketErrorClass::Other},
};

// Without a name generator GoogleTest numbers the rows. The code itself would not do as a name,
// since the minus sign of -1 is not allowed in one.
INSTANTIATE_TEST_SUITE_P(Codes, ClassifySocketErrorTest, ::testing::ValuesIn(kClassCases));

struct TextCase {
    int code;
    const char* text;
};

void PrintTo(const TextCase& row, std::ostream* out) { *out << row.code; }

class SocketErrorTextTest : public ::testing::TestWithParam<TextCase> {};

// The text has one of three forms after the number: a named code gives its WSA name and the words,
// a code from 20000 plus errno gives "errno" with the original number and the words, and one that
// is neither gives "(unknown code)". So 20108 is turned back into errno 108 before its words are
// looked up. Zero has its own words, "no error".
TEST_P(SocketErrorTextTest, GivesTheNumberTheNameAndTheSystemsWords) {
    EXPECT_EQ(SocketErrorText(GetParam().code), GetParam().text);
}

// The words are glibc's.
constexpr TextCase kTextCases[] = {
    {0, "0 (no error)"},
    {10054, "10054 WSAECONNRESET (Connection reset by peer)"},
    {10035, "10035 WSAEWOULDBLOCK (Resource temporarily unavailable)"},
    {10048, "10048 WSAEADDRINUSE (Address already in use)"},
    {10058, "10058 WSAESHUTDOWN (Broken pipe)"},
    {20000 + ESHUTDOWN, "20108 errno 108 (Cannot send after transport endpoint shutdown)"},
    {10024, "10024 WSAEMFILE (Too many open files)"},
    {20000 + ENFILE, "20023 errno 23 (Too many open files in system)"},
    {10055, "10055 WSAENOBUFS (No buffer space available)"},
    {20000 + ENOMEM, "20012 errno 12 (Cannot allocate memory)"},
    {20000 + ENOENT, "20002 errno 2 (No such file or directory)"},
    {20000 + EPROTO, "20071 errno 71 (Protocol error)"},
    {12345, "12345 (unknown code)"},
    {-1, "-1 (unknown code)"},
};

INSTANTIATE_TEST_SUITE_P(Codes, SocketErrorTextTest, ::testing::ValuesIn(kTextCases));

// A failed call's errno reaches the log with its words, however the table names it.
TEST(SocketErrorText, KeepsTheCauseOfAnErrnoWithoutAName) {
    // Takes the code from the mapping instead of writing 20071, so the test covers the whole way
    // from errno 71 to the text.
    const int code = SocketErrorFromErrno(EPROTO);
    EXPECT_EQ(SocketErrorText(code), "20071 errno 71 (Protocol error)");
}

// Every errno a socket call or the resolver can give ends in its own words, and no two of them
// meet in one code (EWOULDBLOCK is EAGAIN on Linux).
TEST(SocketErrorText, EachErrnoKeepsItsOwnWords) {
    // List each value once: a repeated one, or an alias with the same number, would be reported
    // below as two errnos sharing a code.
    constexpr int kErrnoValues[] = {
        EINTR,       EBADF,     EACCES,       EFAULT,       EINVAL,       EMFILE,     ENFILE,        EAGAIN,
        EINPROGRESS, EALREADY,  ENOTSOCK,     EMSGSIZE,     EAFNOSUPPORT, EADDRINUSE, EADDRNOTAVAIL, ENETDOWN,
        ENETUNREACH, ENETRESET, ECONNABORTED, ECONNRESET,   EPIPE,        ESHUTDOWN,  ENOBUFS,       ENOMEM,
        EISCONN,     ENOTCONN,  ETIMEDOUT,    ECONNREFUSED, EHOSTUNREACH, ENOENT,     EPROTO,
    };
    std::map<int, int> errnoOfCode;
    for (const int errnoValue : kErrnoValues) {
        const int code = SocketErrorFromErrno(errnoValue);
        // The opening parenthesis belongs to the compared ending, so the words must match in full
        // and not just as the tail of a longer message. Building a std::string here also copies
        // the words before a later strerror call can overwrite its buffer.
        const std::string words = std::string("(") + std::strerror(errnoValue) + ")";
        const std::string text = SocketErrorText(code);
        EXPECT_TRUE(text.ends_with(words)) << "errno " << errnoValue << ": " << text;
        // emplace leaves an existing entry alone and returns it with false, so on a clash
        // it->second is the earlier errno and the message names both.
        const auto [it, first] = errnoOfCode.emplace(code, errnoValue);
        EXPECT_TRUE(first) << "errno " << errnoValue << " and " << it->second << " share " << code;
    }
}

struct HerrnoCase {
    int herrno;
    int errnoValue;
    int code;
};

// Prints both numbers because h_errno alone does not identify a row: NETDB_INTERNAL occurs twice,
// with different errno values.
void PrintTo(const HerrnoCase& row, std::ostream* out) { *out << row.herrno << "/" << row.errnoValue; }

class ResolverErrorTest : public ::testing::TestWithParam<HerrnoCase> {};

TEST_P(ResolverErrorTest, MapsHerrno) {
    EXPECT_EQ(ResolverErrorFromHerrno(GetParam().herrno, GetParam().errnoValue), GetParam().code);
}

// NETDB_INTERNAL says that the cause is in errno, so ECONNREFUSED comes through as
// WSAECONNREFUSED. If errno is 0 as well, the ordinary table would give kNoSocketError and a
// failed lookup would look like a success; WSANO_RECOVERY is expected instead.
constexpr HerrnoCase kHerrnoCases[] = {
    {HOST_NOT_FOUND, 0, WSAHOST_NOT_FOUND},
    {TRY_AGAIN, 0, WSATRY_AGAIN},
    {NO_RECOVERY, 0, WSANO_RECOVERY},
    {NO_DATA, 0, WSANO_DATA},
    {NETDB_INTERNAL, ECONNREFUSED, WSAECONNREFUSED},
    {NETDB_INTERNAL, 0, WSANO_RECOVERY},
};

INSTANTIATE_TEST_SUITE_P(Codes, ResolverErrorTest, ::testing::ValuesIn(kHerrnoCases));

}  // namespace
}  // namespace shell
