// TCP client connections on POSIX sockets.
#include "core/net/tcp.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/error.hpp"
#include "core/files/fd.hpp"

namespace trovela {

// Copying a whole sockaddr_storage in and out of SocketAddress::storage needs the array to be at
// least that large; this check stops the build otherwise.
static_assert(sizeof(sockaddr_storage) <= sizeof(SocketAddress::storage));

namespace {

// The system's form of `address`.
sockaddr_storage native(const SocketAddress& address)
{
    // The full size is copied whatever `length` says; bytes past the address are the zeros
    // SocketAddress::storage starts with.
    sockaddr_storage storage{};
    std::memcpy(&storage, address.storage.data(), sizeof storage);
    return storage;
}

}  // namespace

std::string SocketAddress::text() const
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    const sockaddr_storage storage = native(*this);
    const auto* address = reinterpret_cast<const sockaddr*>(&storage);
    // The numeric flags make the text the address itself, with no reverse lookup; any failure
    // yields "?" rather than an exception.
    if (::getnameinfo(address, length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    if (storage.ss_family == AF_INET6) {
        return std::string("[") + host + "]:" + service;
    }
    return std::string(host) + ":" + service;
}

std::vector<SocketAddress> resolve_tcp(const std::string& host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always the port's decimal digits, so AI_NUMERICSERV skips any service-name
    // lookup.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        // With EAI_SYSTEM the cause is in errno rather than in rc, so the text comes from errno.
        throw Error(rc == EAI_SYSTEM ? system_error_text(errno) : ::gai_strerror(rc));
    }
    // Frees the list on every exit, including an exception from push_back.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // An entry too long for sockaddr_storage would overflow this copy and later native(), so
        // it is skipped rather than truncated.
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        SocketAddress address;
        std::memcpy(address.storage.data(), entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        addresses.push_back(address);
    }
    return addresses;
}

namespace {

void set_blocking(int fd, bool blocking)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 ||
        ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0) {
        throw_system_error(errno);
    }
}

// Waits until the non-blocking connect on `fd` has finished; returns its errno (0 = done).
int wait_for_connect(int fd, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The deadline is fixed, so an EINTR retry does not restart the wait; under 1 ms left
        // truncates to 0 and counts as timed out.
        if (left.count() <= 0) {
            return ETIMEDOUT;
        }
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return errno;
        }
        if (ready == 0) {
            return ETIMEDOUT;
        }
        // Writability only means the connect finished; SO_ERROR holds 0 on success or the errno it
        // failed with, such as ECONNREFUSED.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            return errno;
        }
        return error;
    }
}

}  // namespace

int close_socket(SocketHandle socket)
{
    return close_descriptor(static_cast<int>(socket));
}

Socket connect_tcp(const SocketAddress& address, std::chrono::milliseconds timeout)
{
    const sockaddr_storage storage = native(address);
    // Created non-blocking so that connect returns EINPROGRESS at once and poll enforces the
    // deadline; the Socket owner closes the descriptor if anything below throws.
    Socket socket(
        ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
    if (!socket) {
        throw_system_error(errno);
    }
    const auto* target = reinterpret_cast<const sockaddr*>(&storage);
    const int fd = static_cast<int>(socket.get());
    // A connect that succeeds immediately skips the wait.
    if (::connect(fd, target, address.length) != 0) {
        if (errno != EINPROGRESS) {
            throw_system_error(errno);
        }
        if (const int error = wait_for_connect(fd, timeout); error != 0) {
            throw_system_error(error);
        }
    }
    // Made blocking before it is handed over, as the header promises; later waits are bounded only
    // by set_socket_timeouts.
    set_blocking(fd, true);
    return socket;
}

void set_socket_timeouts(SocketHandle socket, std::chrono::milliseconds timeout)
{
    timeval value{};
    // Milliseconds are split into seconds and microseconds: 2500 ms gives tv_sec 2 and tv_usec
    // 500000.
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    const int fd = static_cast<int>(socket);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) != 0) {
        throw_system_error(errno);
    }
}

void shut_down_socket(SocketHandle socket)
{
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

bool send_all(SocketHandle socket, std::string_view bytes)
{
    const int fd = static_cast<int>(socket);
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // A timeout shows as -1 with EAGAIN and ends here; 0 bytes sent also counts as failure, so
        // the loop cannot spin.
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::ptrdiff_t receive_some(SocketHandle socket, void* buffer, std::size_t size)
{
    const int fd = static_cast<int>(socket);
    while (true) {
        const ssize_t got = ::recv(fd, buffer, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

void wait_for_peer_to_close(SocketHandle socket, std::chrono::milliseconds limit)
{
    const int fd = static_cast<int>(socket);
    // When the shutdown fails there is no close to wait for, so this returns at once.
    if (::shutdown(fd, SHUT_WR) != 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char discard[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A poll error or timeout ends the wait, as does recv returning 0 (the peer closed) or
        // failing; otherwise the bytes are dropped and the loop polls again.
        if (ready <= 0 || ::recv(fd, discard, sizeof discard, MSG_DONTWAIT) <= 0) {
            return;
        }
    }
}

}  // namespace trovela
