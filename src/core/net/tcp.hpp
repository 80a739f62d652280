// Plain TCP client connections: name resolution, connecting with a deadline, socket timeouts.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/fd.hpp"

namespace trovela {

// One resolved socket address.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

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

}  // namespace trovela
