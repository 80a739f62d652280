// A loopback port where nothing listens.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>

#include "core/files/fd.hpp"

namespace trovela::testing {

// The socket stays bound, so no one else gets the port while the test runs, but it never
// listens, so every connection to it is refused.
class RefusingPort {
public:
    RefusingPort() : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (!m_socket || ::bind(m_socket.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(m_socket.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot bind a loopback socket");
        }
        m_port = ntohs(address.sin_port);
    }

    [[nodiscard]] std::uint16_t port() const { return m_port; }

private:
    Fd m_socket;
    std::uint16_t m_port = 0;
};

}  // namespace trovela::testing
