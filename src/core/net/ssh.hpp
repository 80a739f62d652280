// Owners of libssh2 handles, and libssh2's errors as text.
//
// Each owner releases its handle on every path. They are meant to be declared in the order
// session, agent or SFTP channel, SFTP file, so that destruction runs the other way round:
// a file is closed before its channel, the channel before the session.
#pragma once

#include <memory>
#include <string>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include "core/net/tcp.hpp"

namespace trovela {

// Initialises libssh2 once per process; every function below calls it as needed.
void ensure_ssh_library();

// One SSH session. After `mark_connected` (a completed handshake) the destructor says
// goodbye to the server ("disconnected by user") and waits briefly for the server to close
// its side of the socket, so that the goodbye is read before the socket goes; before it,
// the session is only freed.
class SshSession {
public:
    // Creates a session; throws Error("Failed to create SSH session") when libssh2 cannot.
    static SshSession create();

    SshSession(SshSession&& other) noexcept;
    // Ends this session as the destructor does (goodbye first when connected), then takes
    // `other`'s.
    SshSession& operator=(SshSession&& other) noexcept;
    ~SshSession();

    [[nodiscard]] LIBSSH2_SESSION* get() const { return m_session.get(); }
    // The handshake over socket `socket` (which outlives this session) is complete.
    void mark_connected(SocketHandle socket)
    {
        m_connected = true;
        m_socket = socket;
    }
    // The connection broke off: the destructor sends no goodbye.
    void mark_broken() { m_connected = false; }

    // libssh2's last error message on this session, for example "Unable to open private key
    // file"; "unknown error" when none is recorded.
    [[nodiscard]] std::string last_error() const;
    [[nodiscard]] int last_errno() const;

private:
    // Says goodbye when connected and frees the session; leaves this owner empty.
    void close() noexcept;

    struct Free {
        void operator()(LIBSSH2_SESSION* session) const noexcept;
    };
    explicit SshSession(LIBSSH2_SESSION* session) : m_session(session) {}

    std::unique_ptr<LIBSSH2_SESSION, Free> m_session;
    bool m_connected = false;
    SocketHandle m_socket = kNoSocket;
};

struct SftpChannelClose {
    void operator()(LIBSSH2_SFTP* sftp) const noexcept { libssh2_sftp_shutdown(sftp); }
};
using SftpChannel = std::unique_ptr<LIBSSH2_SFTP, SftpChannelClose>;

struct SftpFileClose {
    void operator()(LIBSSH2_SFTP_HANDLE* handle) const noexcept
    {
        libssh2_sftp_close_handle(handle);
    }
};
// An open remote file. Close it with `close_sftp_file` where the outcome matters (the
// server may report a failure only then); the owner's own close ignores it.
using SftpFile = std::unique_ptr<LIBSSH2_SFTP_HANDLE, SftpFileClose>;

// Closes `file` now; returns libssh2's result (0 on success).
int close_sftp_file(SftpFile& file);

struct KnownHostsFree {
    void operator()(LIBSSH2_KNOWNHOSTS* hosts) const noexcept { libssh2_knownhost_free(hosts); }
};
using KnownHosts = std::unique_ptr<LIBSSH2_KNOWNHOSTS, KnownHostsFree>;

struct AgentFree {
    void operator()(LIBSSH2_AGENT* agent) const noexcept
    {
        libssh2_agent_disconnect(agent);
        libssh2_agent_free(agent);
    }
};
using SshAgent = std::unique_ptr<LIBSSH2_AGENT, AgentFree>;

// The last error of an SFTP operation on `session`: libssh2's message and, when the server
// answered with a status, that status in words, for example
// "Unable to open/create file (SFTP status 2: no such file)".
std::string sftp_error_text(const SshSession& session, LIBSSH2_SFTP* sftp);

// "SFTP status 2: no such file" for the status code 2.
std::string sftp_status_text(unsigned long status);

// The SFTP status code of the last failed operation, or 0 when the failure was not a
// status sent by the server.
unsigned long sftp_status(const SshSession& session, LIBSSH2_SFTP* sftp);

}  // namespace trovela
