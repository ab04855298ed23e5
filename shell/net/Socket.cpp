#include "shell/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

namespace shell {
namespace {

int LastError() { return SocketErrorFromErrno(errno); }

int ResultOf(int rc) { return rc == 0 ? kNoSocketError : LastError(); }

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr.s_addr, endpoint.address.bytes.data(), 4);
    return address;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& address) {
    Ipv4Endpoint endpoint;
    std::memcpy(endpoint.address.bytes.data(), &address.sin_addr.s_addr, 4);
    endpoint.port = ntohs(address.sin_port);
    return endpoint;
}

int SetFlag(int fd, int level, int option, bool on) {
    int value = on ? 1 : 0;
    return ResultOf(::setsockopt(fd, level, option, &value, sizeof value));
}

// 0 lifts the timeout.
int SetSendTimeout(int fd, int milliseconds) {
    timeval value{};
    value.tv_sec = milliseconds / 1000;
    value.tv_usec = (milliseconds % 1000) * 1000;
    return ResultOf(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value));
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Waits for a connect that a signal cut short. The kernel goes on with the connection; a second
// connect() would wait a whole new send timeout and then answer EALREADY. The outcome comes in
// SO_ERROR once the socket turns writable, and a deadline that passes first fails the connect as
// the send timeout does.
int FinishInterruptedConnect(int fd, Deadline deadline) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return WSAEINPROGRESS;
            timeoutMs = static_cast<int>(left.count());
        }
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return LastError();
        if (ready == 0) return WSAEINPROGRESS;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LastError();
        return SocketErrorFromErrno(error);
    }
}

int ConnectBlocking(int fd, const Ipv4Endpoint& remote, Deadline deadline) {
    const sockaddr_in address = ToSockaddr(remote);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return kNoSocketError;
    if (errno != EINTR) return LastError();
    return FinishInterruptedConnect(fd, deadline);
}

}  // namespace

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int Socket::Open(SocketKind kind) {
    Close();
    const int type = kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    fd_ = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return fd_ >= 0 ? kNoSocketError : LastError();
}

int Socket::OpenBroadcastDatagram(Waiting waiting) {
    int error = Open(SocketKind::Datagram);
    if (error == kNoSocketError && waiting == Waiting::NonBlocking) error = SetNonBlocking(true);
    if (error == kNoSocketError) error = SetBroadcast(true);
    if (error != kNoSocketError) Close();
    return error;
}

void Socket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int Socket::SetNonBlocking(bool on) {
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags < 0) return LastError();
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ResultOf(::fcntl(fd_, F_SETFL, wanted));
}

int Socket::SetBroadcast(bool on) { return SetFlag(fd_, SOL_SOCKET, SO_BROADCAST, on); }

int Socket::SetReuseAddress(bool on) { return SetFlag(fd_, SOL_SOCKET, SO_REUSEADDR, on); }

int Socket::Bind(const Ipv4Endpoint& local) {
    const sockaddr_in address = ToSockaddr(local);
    return ResultOf(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

int Socket::Listen() { return ResultOf(::listen(fd_, SOMAXCONN)); }

int Socket::Accept(Socket& accepted, Ipv4Endpoint& peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (fd < 0) return AcceptErrorFromErrno(errno);
    accepted.Close();
    accepted.fd_ = fd;
    peer = FromSockaddr(address);
    return kNoSocketError;
}

int Socket::Connect(const Ipv4Endpoint& remote) { return ConnectBlocking(fd_, remote, std::nullopt); }

int Socket::Connect(const Ipv4Endpoint& remote, int waitLimitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimitMs);
    // Linux bounds a blocking connect by the socket's send timeout and then fails it with
    // EINPROGRESS; the timeout is lifted again afterwards so that it bounds nothing else.
    const int set = SetSendTimeout(fd_, waitLimitMs);
    if (set != kNoSocketError) return set;
    const int result = ConnectBlocking(fd_, remote, deadline);
    // A timeout left in place would cut every later blocking send short, so a failed reset fails
    // the call even when the connection was made.
    const int reset = SetSendTimeout(fd_, 0);
    return result != kNoSocketError ? result : reset;
}

int Socket::Shutdown() { return ResultOf(::shutdown(fd_, SHUT_RDWR)); }

int Socket::LocalEndpoint(Ipv4Endpoint& local) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return LastError();
    local = FromSockaddr(address);
    return kNoSocketError;
}

WaitResult Socket::WaitReadable(int timeoutMs) const {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready < 0) return {false, LastError()};
    return {ready > 0, kNoSocketError};
}

bool Socket::IsReadyToSend() const {
    // For TCP, POLLOUT means the free send space is at least half of what is queued, which is
    // always far more than one record.
    pollfd entry{fd_, POLLOUT, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

IoResult Socket::Send(std::span<const std::uint8_t> data) {
    const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) return {-1, LastError()};
    return {static_cast<long>(n), kNoSocketError};
}

IoResult Socket::Receive(std::span<std::uint8_t> buffer) {
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0) return {-1, LastError()};
    return {static_cast<long>(n), kNoSocketError};
}

IoResult Socket::SendTo(std::span<const std::uint8_t> data, const Ipv4Endpoint& remote) {
    const sockaddr_in address = ToSockaddr(remote);
    const ssize_t n = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                               sizeof address);
    if (n < 0) return {-1, LastError()};
    return {static_cast<long>(n), kNoSocketError};
}

DatagramResult Socket::ReceiveFrom(std::span<std::uint8_t> buffer) {
    DatagramResult result;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // MSG_TRUNC makes recvfrom return the datagram's real size while still copying only what
    // fits, so a datagram too long for the buffer is recognised and dropped whole.
    const ssize_t n =
        ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&address), &length);
    if (n < 0) {
        result.error = LastError();
        return result;
    }
    result.datagramSize = static_cast<long>(n);
    result.bytes = static_cast<long>(std::min<std::size_t>(static_cast<std::size_t>(n), buffer.size()));
    result.source = FromSockaddr(address);
    return result;
}

bool StartSocketLayer() { return true; }

}  // namespace shell
