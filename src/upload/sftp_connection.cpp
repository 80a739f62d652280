// Reaching the SFTP server: resolution, TCP, handshake, host key, login, SFTP channel.
#include "upload/sftp_connection.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/net/ssh_host_key.hpp"
#include "core/net/ssh_server_offer.hpp"
#include "delivery/verbosity.hpp"

namespace trovela {

namespace {

std::string address_text_of(const std::string& host, std::uint16_t port)
{
    if (host.find(':') != std::string::npos) {
        return fmt::format("[{}]:{}", host, port);
    }
    return fmt::format("{}:{}", host, port);
}

// Why the handshake failed: which kinds of algorithm the server and this program have none
// in common, read from the server's offer on a connection of its own. Empty when that is not
// the reason or cannot be told.
std::string algorithm_mismatch(const std::vector<SocketAddress>& addresses,
                               const std::string& address_text, const SftpLimits& limits)
{
    try {
        const Fd probe = connect_first(addresses, address_text, limits.connect_timeout, false);
        set_socket_timeouts(probe.get(), limits.io_timeout);
        const auto offer = read_server_offer(probe.get());
        std::string text;
        for (const std::string& mismatch :
             offer ? algorithm_mismatches(*offer) : std::vector<std::string>{}) {
            text += (text.empty() ? "" : ". ") + mismatch;
        }
        return text;
    } catch (const Error&) {
        return {};
    }
}

}  // namespace

SftpSideChannel* SftpConnection::side_channel()
{
    if (!side && !side_refused && !lost) {
        try {
            side = SftpSideChannel::open(session);
        } catch (const Error&) {
            side_refused = true;
        }
    }
    return side ? &*side : nullptr;
}

void SftpConnection::abandon(std::string reason)
{
    lost = std::move(reason);
    session.mark_broken();
    shut_down_socket(socket.get());
}

Fd connect_first(const std::vector<SocketAddress>& addresses, const std::string& address_text,
                 std::chrono::milliseconds timeout, bool verbose)
{
    std::string last_error = "no address to try";
    for (const SocketAddress& address : addresses) {
        const std::string text = address.text();
        verbose_line(verbose, "Trying to connect to {}...", text);
        try {
            Fd socket = connect_tcp(address, timeout);
            verbose_line(verbose, "Connected to {}", text);
            return socket;
        } catch (const Error& error) {
            verbose_line(verbose, "Failed to connect to {}: {}", text, error.message());
            last_error = error.message();
        }
    }
    throw Error(fmt::format("Failed to connect to {}: {}", address_text, last_error));
}

SftpConnection open_sftp_connection(const SftpSettings& settings, const SftpLimits& limits)
{
    const bool verbose = settings.verbose;
    const std::string address_text = address_text_of(settings.host, settings.port);
    verbose_line(verbose, "Resolving {}...", address_text);
    const std::vector<SocketAddress> addresses =
        with_context(fmt::format("Failed to resolve hostname: {}", settings.host),
                     [&] { return resolve_tcp(settings.host, settings.port); });
    verbose_line(verbose, "Resolved to {} address(es):", addresses.size());
    for (const SocketAddress& address : addresses) {
        verbose_line(verbose, "  - {}", address.text());
    }
    if (addresses.empty()) {
        throw Error(fmt::format("No addresses found for host: {}", settings.host));
    }
    Fd socket = connect_first(addresses, address_text, limits.connect_timeout, verbose);
    set_socket_timeouts(socket.get(), limits.io_timeout);

    verbose_line(verbose, "Creating SSH session...");
    SshSession session = SshSession::create();
    // libssh2 drives the socket without blocking and waits by itself, so the socket's own
    // timeouts do not reach it: the same limit is given to libssh2.
    libssh2_session_set_timeout(session.get(), static_cast<long>(limits.io_timeout.count()));
    const KnownHostsFile known_hosts = read_known_hosts(user_known_hosts_file());
    offer_algorithms_for_host(session, known_hosts, settings.host, settings.port);

    verbose_line(verbose, "Performing SSH handshake...");
    if (libssh2_session_handshake(session.get(), socket.get()) != 0) {
        if (session.last_errno() == LIBSSH2_ERROR_KEX_FAILURE) {
            if (std::string mismatch = algorithm_mismatch(addresses, address_text, limits);
                !mismatch.empty()) {
                throw Error("SSH handshake failed", std::move(mismatch));
            }
        }
        throw Error("SSH handshake failed", session.last_error());
    }
    session.mark_connected(socket.get());
    verify_host_key(session, known_hosts, settings.host, settings.port);
    verbose_line(verbose, "SSH handshake successful");

    verbose_line(verbose, "Authenticating as user '{}'...", settings.username);
    log_in(session, settings);
    if (libssh2_userauth_authenticated(session.get()) == 0) {
        throw Error("SSH authentication failed");
    }
    verbose_line(verbose, "Authentication successful!");

    SftpChannel sftp(libssh2_sftp_init(session.get()));
    if (!sftp) {
        throw Error("Failed to initialize SFTP subsystem", session.last_error());
    }
    return SftpConnection{
        std::move(socket), std::move(session), std::move(sftp), std::nullopt, false, std::nullopt};
}

}  // namespace trovela
