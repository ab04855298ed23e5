// A small probe that checks what the programs rely on in a simulated LAN host:
//   netprobe recv PORT MESSAGE [TIMEOUT_MS]    bind 0.0.0.0:PORT, print "ready", wait for MESSAGE
//                                              and print "from A.B.C.D"
//   netprobe send PORT MESSAGE [TIMEOUT_MS]    bind 0.0.0.0:PORT, broadcast MESSAGE to
//                                              255.255.255.255:PORT and wait for it to come back
//                                              to this same socket
//   netprobe resolve NAME|- [EXPECTED]         gethostbyname(NAME, or the host's own name for
//                                              "-"), print "NAME A.B.C.D ...", and compare the
//                                              first address with EXPECTED
// Exit status: 0 success, 1 the awaited result did not come, 2 usage or socket error.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Mode dispatch in main leads to three workers, and their return value becomes the exit status.
// The two socket modes share one path: bindWildcard prepares a UDP socket, then awaitMessage polls
// it until an identical payload arrives or the time runs out. The sender listens on the very
// socket it sent from, so it succeeds when its own broadcast loops back. Failed system calls in
// the socket modes go through fail to stderr, while progress goes to stdout, where a controlling
// script can follow it line by line.
constexpr int kSuccess = 0;
constexpr int kNotReceived = 1;
constexpr int kFailure = 2;
constexpr int kDefaultTimeoutMs = 5000;
// recvfrom cuts a longer datagram to this size, so a message above 1500 bytes cannot compare equal
// in awaitMessage.
constexpr std::size_t kDatagramCapacity = 1500;

// Owns one socket descriptor for its lifetime.
class UdpSocket {
public:
    UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~UdpSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time, perhaps after the system had given its
    // number to another file.
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string addressText(in_addr address) {
    // INET_ADDRSTRLEN has room for the longest dotted address and its terminator; the zero fill
    // makes a failed conversion an empty string.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

int fail(const char* what) {
    // Saved before strerror and fprintf run, since both may change errno.
    const int error = errno;
    std::fprintf(stderr, "netprobe: %s: errno %d (%s)\n", what, error, std::strerror(error));
    return kFailure;
}

// Broadcasts are delivered only to sockets bound to the wildcard address.
bool bindWildcard(const UdpSocket& socket, std::uint16_t port) {
    const int on = 1;
    // Linux refuses a send to a broadcast address with EACCES unless this option is set; receiving
    // does not need it, but both modes share this set-up.
    if (::setsockopt(socket.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

// Waits until MESSAGE arrives or the deadline passes; other datagrams are reported and skipped.
int awaitMessage(const UdpSocket& socket, std::string_view message, int timeoutMs) {
    // One fixed deadline on the steady clock: skipped datagrams, interrupted polls and changes of
    // the wall clock do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so a remainder of 0.6 ms counts as 0 and ends the wait instead
        // of spinning on polls with a zero timeout.
        if (left.count() <= 0) {
            std::printf("timeout: no '%.*s' within %d ms\n", static_cast<int>(message.size()), message.data(),
                        timeoutMs);
            return kNotReceived;
        }
        pollfd waiting{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            return fail("poll");
        }
        // A timeout (0) and an interrupted poll (-1 with EINTR) both go back to the loop head,
        // where the deadline decides.
        if (ready <= 0) {
            continue;
        }
        char buffer[kDatagramCapacity];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            ::recvfrom(socket.fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            return fail("recvfrom");
        }
        const std::string_view datagram(buffer, static_cast<std::size_t>(received));
        if (datagram == message) {
            std::printf("from %s\n", addressText(from.sin_addr).c_str());
            return kSuccess;
        }
        std::printf("skipped %zd bytes from %s\n", received, addressText(from.sin_addr).c_str());
    }
}

bool parsePort(const char* text, std::uint16_t& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // "80x" is refused because parsing stops at the x, empty text because it yields 0, and 70000
    // by the upper bound; port is left unchanged then.
    if (*end != '\0' || value <= 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

int receive(std::uint16_t port, std::string_view message, int timeoutMs) {
    const UdpSocket socket;
    if (!socket.valid() || !bindWildcard(socket, port)) {
        return fail("bind");
    }
    // Printed after the bind has succeeded, so a sender started on seeing this line finds the port
    // already open.
    std::printf("ready\n");
    std::fflush(stdout);
    return awaitMessage(socket, message, timeoutMs);
}

int broadcast(std::uint16_t port, std::string_view message, int timeoutMs) {
    const UdpSocket socket;
    if (!socket.valid() || !bindWildcard(socket, port)) {
        return fail("bind");
    }
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(port);
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (::sendto(socket.fd(), message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&everyone),
                 sizeof everyone) < 0) {
        return fail("sendto 255.255.255.255");
    }
    std::printf("sent\n");
    return awaitMessage(socket, message, timeoutMs);
}

int resolve(std::string name, const char* expected) {
    if (name == "-") {
        // The last byte lies outside the size given to gethostname, so the name stays terminated
        // even when it is cut.
        char own[256] = {};
        if (::gethostname(own, sizeof own - 1) != 0) {
            return fail("gethostname");
        }
        name = own;
    }
    const hostent* entry = ::gethostbyname(name.c_str());
    if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list[0] == nullptr) {
        std::printf("%s: not resolved (h_errno %d: %s)\n", name.c_str(), h_errno, ::hstrerror(h_errno));
        return kNotReceived;
    }
    std::printf("%s", name.c_str());
    for (char** address = entry->h_addr_list; *address != nullptr; ++address) {
        in_addr value{};
        // Copied bytewise because the list holds char pointers, which promise no alignment for
        // in_addr.
        std::memcpy(&value, *address, sizeof value);
        std::printf(" %s", addressText(value).c_str());
    }
    std::printf("\n");
    in_addr first{};
    std::memcpy(&first, entry->h_addr_list[0], sizeof first);
    // Just the first address counts: a host listing the expected one second still gets status 1.
    if (expected != nullptr && addressText(first) != expected) {
        std::printf("expected %s\n", expected);
        return kNotReceived;
    }
    return kSuccess;
}

int usage() {
    std::fprintf(stderr,
                 "usage: netprobe recv|send PORT MESSAGE [TIMEOUT_MS]\n"
                 "       netprobe resolve NAME|- [EXPECTED_ADDRESS]\n");
    return kFailure;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the first output on the stream; a pipe would otherwise be fully buffered
    // and hold lines back.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 3) {
        return usage();
    }
    const std::string_view mode = argv[1];
    if (mode == "resolve") {
        return argc <= 4 ? resolve(argv[2], argc == 4 ? argv[3] : nullptr) : usage();
    }
    std::uint16_t port = 0;
    if (argc < 4 || argc > 5 || !parsePort(argv[2], port)) {
        return usage();
    }
    const int timeoutMs = argc == 5 ? std::atoi(argv[4]) : kDefaultTimeoutMs;
    // atoi yields 0 for text without a leading number, so "abc" ends in the usage text just as "0"
    // does.
    if (timeoutMs <= 0) {
        return usage();
    }
    if (mode == "recv") {
        return receive(port, argv[3], timeoutMs);
    }
    if (mode == "send") {
        return broadcast(port, argv[3], timeoutMs);
    }
    return usage();
}
