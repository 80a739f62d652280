// Plain TCP client connections: name resolution, connecting with a deadline, socket timeouts.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/fd.hpp"

namespace trovela {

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
Fd connect_tcp(const SocketAddress& address, std::chrono::milliseconds timeout);

// Sets the receive and send timeouts of socket `fd`. Throws Error with the system's message.
void set_socket_timeouts(int fd, std::chrono::milliseconds timeout);

// Ends both directions of socket `fd` at once, so that a call blocked on it returns.
void shut_down_socket(int fd);

}  // namespace trovela
