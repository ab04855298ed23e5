#pragma once
// A socket owned by one object for its whole life (RAII). Every call returns the Windows Sockets
// code of its failure (SocketErrors.h), 0 on success, so the logic never looks at errno.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/net/Ipv4.h"
#include "shell/net/SocketErrors.h"

namespace shell {

enum class SocketKind { Stream, Datagram };

// Whether calls on a socket wait for the kernel or report would-block at once.
enum class Waiting { Blocking, NonBlocking };

// Outcome of a call that moves bytes: on success `bytes` is the count and `error` is 0; on
// failure `bytes` is -1 and `error` holds the code.
struct IoResult {
    long bytes = -1;
    int error = kNoSocketError;

    bool Ok() const { return error == kNoSocketError; }
    SocketErrorClass Class() const { return ClassifySocketError(error); }
};

struct DatagramResult {
    long bytes = -1;         // bytes copied into the buffer
    long datagramSize = -1;  // the whole datagram's size, which may exceed the buffer
    int error = kNoSocketError;
    Ipv4Endpoint source;

    bool Ok() const { return error == kNoSocketError; }
};

// Outcome of waiting for a socket: `ready` when a receive or accept would not have to wait
// (data, a connection, or an error to report); `error` when the wait itself failed, WSAEINTR
// when a signal cut it short.
struct WaitResult {
    bool ready = false;
    int error = kNoSocketError;
};

class Socket {
public:
    Socket() = default;
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;

    // Creates a new IPv4 socket, closing any socket this object held.
    [[nodiscard]] int Open(SocketKind kind);
    // Creates a datagram socket allowed to send to the broadcast address; on failure the socket
    // is left closed and the code of the step that failed is returned.
    [[nodiscard]] int OpenBroadcastDatagram(Waiting waiting);
    // Closing an already closed socket does nothing.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int NativeHandle() const { return fd_; }

    [[nodiscard]] int SetNonBlocking(bool on);
    [[nodiscard]] int SetBroadcast(bool on);
    [[nodiscard]] int SetReuseAddress(bool on);

    [[nodiscard]] int Bind(const Ipv4Endpoint& local);
    [[nodiscard]] int Listen();
    // Accepts one waiting connection into `accepted` (which is replaced) and reports the peer.
    // A network error of a connection that died while waiting counts as would-block.
    [[nodiscard]] int Accept(Socket& accepted, Ipv4Endpoint& peer);
    // On a blocking socket, waits for the connection to be made or refused; a signal does not
    // cut the wait short.
    [[nodiscard]] int Connect(const Ipv4Endpoint& remote);
    // A blocking connect that gives up when the peer has not answered within `waitLimitMs`
    // (then WSAEINPROGRESS); it holds the caller for that long at most, signals or not.
    [[nodiscard]] int Connect(const Ipv4Endpoint& remote, int waitLimitMs);
    // Shuts the connection down in both directions.
    [[nodiscard]] int Shutdown();
    [[nodiscard]] int LocalEndpoint(Ipv4Endpoint& local) const;

    // Waits at most `timeoutMs` (0: only looks) for something to receive.
    [[nodiscard]] WaitResult WaitReadable(int timeoutMs) const;
    // True when a send would not have to wait: the kernel has room for at least one more record,
    // or the connection has failed and a send will report it. Looks without waiting.
    bool IsReadyToSend() const;
    // Never raises SIGPIPE: a send on a dead connection reports a lost connection instead.
    [[nodiscard]] IoResult Send(std::span<const std::uint8_t> data);
    [[nodiscard]] IoResult Receive(std::span<std::uint8_t> buffer);
    [[nodiscard]] IoResult SendTo(std::span<const std::uint8_t> data, const Ipv4Endpoint& remote);
    // Takes one datagram; a datagram larger than the buffer is consumed whole and its full
    // size reported in `datagramSize`.
    [[nodiscard]] DatagramResult ReceiveFrom(std::span<std::uint8_t> buffer);

private:
    int fd_ = -1;
};

// Starts the sockets layer for the process. Linux needs no start-up, so this always succeeds;
// the start-up sequence still checks it.
[[nodiscard]] bool StartSocketLayer();
// What a program says when StartSocketLayer fails.
inline constexpr std::string_view kSocketStartupFailureText = "Windows sockets initialization failed.";

}  // namespace shell
