// Plain TCP client connections: name resolution, connecting with a deadline, socket timeouts.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovela {

// The system's name of a socket: a descriptor on POSIX, a SOCKET on Windows. Both fit, and
// either converts to the socket type that libssh2 takes.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Closes `socket`: 0, or -1 on failure.
int close_socket(SocketHandle socket);

// A move-only owner of a socket.
class Socket {
public:
    Socket() = default;
    explicit Socket(SocketHandle handle) : m_handle(handle) {}
    Socket(Socket&& other) noexcept : m_handle(std::exchange(other.m_handle, kNoSocket)) {}
    Socket& operator=(Socket&& other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_handle, kNoSocket));
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { reset(); }

    [[nodiscard]] SocketHandle get() const { return m_handle; }
    [[nodiscard]] bool valid() const { return m_handle != kNoSocket; }
    explicit operator bool() const { return valid(); }
    void reset(SocketHandle handle = kNoSocket)
    {
        if (m_handle != kNoSocket) {
            close_socket(m_handle);
        }
        m_handle = handle;
    }

private:
    SocketHandle m_handle = kNoSocket;
};

// One resolved socket address.
struct SocketAddress {
    // The system's socket address, kept as bytes so that this header needs no socket headers.
    alignas(std::max_align_t) std::array<unsigned char, 128> storage{};
    std::uint32_t length = 0;

    // "127.0.0.1:22", or "[::1]:22" for IPv6.
    [[nodiscard]] std::string text() const;
};

// The addresses of `host` for a TCP connection to `port`, in the resolver's order (possibly
// none). Throws Error with the resolver's message when the name cannot be resolved.
std::vector<SocketAddress> resolve_tcp(const std::string& host, std::uint16_t port);

// Connects to `address`, giving up after `timeout`. Throws Error with the system's message
// ("Connection refused", "Connection timed out", ...). The socket is blocking and
// close-on-exec.
Socket connect_tcp(const SocketAddress& address, std::chrono::milliseconds timeout);

// Sets the receive and send timeouts of socket `fd`. Throws Error with the system's message.
void set_socket_timeouts(SocketHandle fd, std::chrono::milliseconds timeout);

// Ends both directions of socket `fd` at once, so that a call blocked on it returns.
void shut_down_socket(SocketHandle fd);

// Sends all of `bytes` on socket `fd`; false when the socket fails or its timeout passes.
bool send_all(SocketHandle fd, std::string_view bytes);

// Receives up to `size` bytes from socket `fd`: the count, 0 once the peer has closed its
// side, negative on a failure or when the socket's timeout passes.
std::ptrdiff_t receive_some(SocketHandle fd, void* buffer, std::size_t size);

// Closes our sending side of socket `fd`, then reads and drops what the peer still sends
// until it closes its side too or `limit` passes. A socket closed with unread bytes resets
// the connection, and a reset can overtake our last message before the peer reads it.
void wait_for_peer_to_close(SocketHandle fd, std::chrono::milliseconds limit);

}  // namespace trovela
