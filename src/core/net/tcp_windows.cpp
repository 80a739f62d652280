// TCP client connections on Winsock.
#include "core/net/tcp.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include <winsock2.h>
#include <ws2tcpip.h>

#include "core/error.hpp"
#include "core/windows/windows_api.hpp"

namespace trovela {

// Copying a whole sockaddr_storage in and out of SocketAddress::storage needs the array to be at
// least that large.
static_assert(sizeof(sockaddr_storage) <= sizeof(SocketAddress::storage));
// SOCKET must be the same size as SocketHandle so that the casts in as_socket and the Socket
// wrapper lose no bits.
static_assert(sizeof(SOCKET) == sizeof(SocketHandle));

namespace {

// Winsock is started once and left running until the program ends.
void start_winsock()
{
    // If WSAStartup throws, std::call_once leaves the flag unset, so the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        if (const int result = ::WSAStartup(MAKEWORD(2, 2), &data); result != 0) {
            windows::throw_windows_error(static_cast<unsigned long>(result));
        }
    });
}

// The socket errors that users meet, worded as on other systems; the rest in the system's
// words.
[[noreturn]] void throw_socket_error(int error)
{
    // Codes not listed go to throw_windows_error; being [[noreturn]], this function throws in
    // every case.
    switch (error) {
        case WSAECONNREFUSED:
            throw Error("Connection refused");
        case WSAETIMEDOUT:
            throw Error("Connection timed out");
        case WSAEHOSTUNREACH:
            throw Error("No route to host");
        case WSAENETUNREACH:
            throw Error("Network is unreachable");
        case WSAECONNRESET:
            throw Error("Connection reset by peer");
        case WSAEADDRNOTAVAIL:
            throw Error("Cannot assign requested address");
        default:
            windows::throw_windows_error(static_cast<unsigned long>(error));
    }
}

sockaddr_storage native(const SocketAddress& address)
{
    sockaddr_storage storage{};
    std::memcpy(&storage, address.storage.data(), sizeof storage);
    return storage;
}

SOCKET as_socket(SocketHandle handle)
{
    return static_cast<SOCKET>(handle);
}

void set_blocking(SOCKET socket, bool blocking)
{
    // FIONBIO takes a flag where nonzero means non-blocking, hence the inverted value.
    u_long non_blocking = blocking ? 0 : 1;
    if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
        throw_socket_error(::WSAGetLastError());
    }
}

// Waits until the non-blocking connect on `socket` has finished; returns its error (0 = done).
int wait_for_connect(SOCKET socket, std::chrono::milliseconds timeout)
{
    WSAPOLLFD entry{};
    entry.fd = socket;
    entry.events = POLLWRNORM;
    // One poll for the whole timeout: writability (POLLWRNORM) marks a finished connect, and a
    // failure of the poll itself is returned as its error.
    const int ready = ::WSAPoll(&entry, 1, static_cast<INT>(timeout.count()));
    if (ready < 0) {
        return ::WSAGetLastError();
    }
    // A timeout is reported as WSAETIMEDOUT, so throw_socket_error words it "Connection timed
    // out".
    if (ready == 0) {
        return WSAETIMEDOUT;
    }
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
        return ::WSAGetLastError();
    }
    // A poll that reports an error or hang-up while SO_ERROR reads 0 is still treated as a failed
    // connect, and is reported as refused.
    if (error == 0 && (entry.revents & (POLLERR | POLLHUP)) != 0) {
        return WSAECONNREFUSED;
    }
    return error;
}

}  // namespace

int close_socket(SocketHandle socket)
{
    // Any nonzero result becomes -1, matching what the header promises.
    return ::closesocket(as_socket(socket)) == 0 ? 0 : -1;
}

std::string SocketAddress::text() const
{
    // Winsock must be started before getnameinfo, even though no socket is involved.
    start_winsock();
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    const sockaddr_storage storage = native(*this);
    const auto* address = reinterpret_cast<const sockaddr*>(&storage);
    if (::getnameinfo(address, static_cast<socklen_t>(length), host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    if (storage.ss_family == AF_INET6) {
        return std::string("[") + host + "]:" + service;
    }
    return std::string(host) + ":" + service;
}

std::vector<SocketAddress> resolve_tcp(const std::string& host, std::uint16_t port)
{
    start_winsock();
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    ADDRINFOW* found = nullptr;
    // The wide API takes the UTF-8 host as UTF-16, so non-ASCII names reach the resolver intact.
    const std::wstring name = windows::wide_from_utf8(host);
    const std::wstring service = std::to_wstring(port);
    if (const int rc = ::GetAddrInfoW(name.c_str(), service.c_str(), &hints, &found); rc != 0) {
        // Unknown names get the wording POSIX resolvers use, so the message matches on both
        // systems.
        if (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA) {
            throw Error("Name or service not known");
        }
        throw_socket_error(rc);
    }
    const std::unique_ptr<ADDRINFOW, decltype(&::FreeAddrInfoW)> owner(found, &::FreeAddrInfoW);
    std::vector<SocketAddress> addresses;
    for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Entries too long for sockaddr_storage would overflow this copy and native(), so they are
        // skipped.
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        SocketAddress address;
        std::memcpy(address.storage.data(), entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<std::uint32_t>(entry->ai_addrlen);
        addresses.push_back(address);
    }
    return addresses;
}

Socket connect_tcp(const SocketAddress& address, std::chrono::milliseconds timeout)
{
    start_winsock();
    const sockaddr_storage storage = native(address);
    // Not inherited: a build command started later must not hold the connection open.
    const SOCKET raw = ::WSASocketW(storage.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (raw == INVALID_SOCKET) {
        throw_socket_error(::WSAGetLastError());
    }
    // Owned before the next calls, so a throw from them closes the socket.
    Socket socket(static_cast<SocketHandle>(raw));
    // Non-blocking so that connect returns WSAEWOULDBLOCK at once and wait_for_connect enforces
    // the timeout.
    set_blocking(raw, false);
    const auto* target = reinterpret_cast<const sockaddr*>(&storage);
    if (::connect(raw, target, static_cast<int>(address.length)) != 0) {
        if (const int error = ::WSAGetLastError(); error != WSAEWOULDBLOCK) {
            throw_socket_error(error);
        }
        if (const int error = wait_for_connect(raw, timeout); error != 0) {
            throw_socket_error(error);
        }
    }
    set_blocking(raw, true);
    return socket;
}

void set_socket_timeouts(SocketHandle socket, std::chrono::milliseconds timeout)
{
    // Winsock takes these timeouts as a DWORD of milliseconds, so 2500 ms is passed as 2500.
    const auto value = static_cast<DWORD>(timeout.count());
    const auto* bytes = reinterpret_cast<const char*>(&value);
    if (::setsockopt(as_socket(socket), SOL_SOCKET, SO_RCVTIMEO, bytes, sizeof value) != 0 ||
        ::setsockopt(as_socket(socket), SOL_SOCKET, SO_SNDTIMEO, bytes, sizeof value) != 0) {
        throw_socket_error(::WSAGetLastError());
    }
}

void shut_down_socket(SocketHandle socket)
{
    ::shutdown(as_socket(socket), SD_BOTH);
}

bool send_all(SocketHandle socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        // send takes an int length, so sizes past INT_MAX go out in pieces; whatever a call does
        // not send is left for the next pass of the loop.
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int sent = ::send(as_socket(socket), bytes.data(), chunk, 0);
        // A timeout or failure returns SOCKET_ERROR, and 0 bytes also ends the loop, so neither
        // case can spin.
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::ptrdiff_t receive_some(SocketHandle socket, void* buffer, std::size_t size)
{
    // recv takes an int, so a larger buffer gets at most INT_MAX bytes per call; the caller then
    // sees a short count.
    const int wanted = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    return ::recv(as_socket(socket), static_cast<char*>(buffer), wanted, 0);
}

void wait_for_peer_to_close(SocketHandle socket, std::chrono::milliseconds limit)
{
    const SOCKET raw = as_socket(socket);
    // When the shutdown fails there is no close to wait for, so this returns at once.
    if (::shutdown(raw, SD_SEND) != 0) {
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
        WSAPOLLFD entry{};
        entry.fd = raw;
        entry.events = POLLRDNORM;
        // A poll error or timeout ends the wait, as does recv returning 0 (the peer closed) or
        // failing; data that is read is dropped and the loop polls again.
        if (::WSAPoll(&entry, 1, static_cast<INT>(left.count())) <= 0 ||
            ::recv(raw, discard, sizeof discard, 0) <= 0) {
            return;
        }
    }
}

}  // namespace trovela
