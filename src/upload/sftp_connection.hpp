// One authenticated SSH connection with its SFTP channel.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/files/fd.hpp"
#include "core/net/ssh.hpp"
#include "core/net/tcp.hpp"
#include "upload/sftp_side_channel.hpp"
#include "upload/sftp_upload.hpp"

namespace trovela {

// Members are destroyed in reverse order: the channels, then the session, then the socket.
struct SftpConnection {
    Fd socket;
    SshSession session;
    SftpChannel sftp;
    // For what libssh2 cannot do (an atomic replacing rename); opened on first use.
    std::optional<SftpSideChannel> side;
    bool side_refused = false;
    // Why the connection broke off (a timeout, a closed socket), once it has: the files
    // after that fail at once instead of each waiting out the timeout.
    std::optional<std::string> lost;

    // Records that the connection broke off and shuts the socket down, so that every later
    // libssh2 call, the closing ones included, fails at once rather than waiting.
    void abandon(std::string reason);

    // The side channel, opened now if it is not yet; none when the server refuses it.
    SftpSideChannel* side_channel();
};

// Resolves and connects, runs the handshake, checks the host key against the user's
// known_hosts, logs in and starts SFTP, printing the verbose lines on the way.
SftpConnection open_sftp_connection(const SftpSettings& settings, const SftpLimits& limits);

// Tries `addresses` in order until one accepts within `timeout`. Throws
// "Failed to connect to {address_text}: {last error}" when none does.
Fd connect_first(const std::vector<SocketAddress>& addresses, const std::string& address_text,
                 std::chrono::milliseconds timeout, bool verbose);

// Logs in by exactly one method, chosen by precedence: the key file (with the password as
// its pass phrase), else the password, else the SSH agent's first identity.
void log_in(const SshSession& session, const SftpSettings& settings);

}  // namespace trovela
