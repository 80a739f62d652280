// libssh2 handle owners and error texts.
#include "core/net/ssh.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "core/net/tcp.hpp"

namespace trovela {

namespace {

// A server closes its side as soon as it has read the goodbye; one that does not is not
// waited for longer than this.
constexpr std::chrono::milliseconds kGoodbyeWait{2000};

}  // namespace

void ensure_ssh_library()
{
    // std::call_once marks the flag done only when the lambda returns normally, so after a failed
    // libssh2_init the exception reaches this caller and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (libssh2_init(0) != 0) {
            throw Error("Failed to initialise libssh2");
        }
    });
}

// Sets up the library first, so no caller has to; a null session from libssh2 becomes an Error,
// never an empty owner.
SshSession SshSession::create()
{
    ensure_ssh_library();
    LIBSSH2_SESSION* session = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    if (session == nullptr) {
        throw Error("Failed to create SSH session");
    }
    return SshSession(session);
}

// The moved-from owner ends with no session, not connected and no socket, so its destructor
// neither says goodbye nor frees anything.
SshSession::SshSession(SshSession&& other) noexcept
    : m_session(std::move(other.m_session)),
      m_connected(std::exchange(other.m_connected, false)),
      m_socket(std::exchange(other.m_socket, kNoSocket))
{
}

SshSession& SshSession::operator=(SshSession&& other) noexcept
{
    if (this != &other) {
        // The session held so far is ended first, with its goodbye when connected, before this
        // owner takes the other's.
        close();
        m_session = std::move(other.m_session);
        m_connected = std::exchange(other.m_connected, false);
        m_socket = std::exchange(other.m_socket, kNoSocket);
    }
    return *this;
}

SshSession::~SshSession()
{
    close();
}

void SshSession::close() noexcept
{
    // A goodbye is sent only after mark_connected and before mark_broken; a session that never
    // connected is just freed.
    if (m_session && m_connected) {
        if (libssh2_session_disconnect_ex(m_session.get(), SSH_DISCONNECT_BY_APPLICATION,
                                          "disconnected by user", "") == 0) {
            // The wait happens only when libssh2 accepted the disconnect message, and lasts at
            // most kGoodbyeWait.
            wait_for_peer_to_close(m_socket, kGoodbyeWait);
        }
    }
    m_session.reset();
    m_connected = false;
}

void SshSession::Free::operator()(LIBSSH2_SESSION* session) const noexcept
{
    libssh2_session_free(session);
}

std::string SshSession::last_error() const
{
    char* message = nullptr;
    int length = 0;
    // With want_buf 0 libssh2 keeps the message buffer itself, so it is copied out below using the
    // returned length.
    const int code = libssh2_session_last_error(m_session.get(), &message, &length, 0);
    if (code == LIBSSH2_ERROR_NONE) {
        return "unknown error";
    }
    if (message == nullptr || length <= 0) {
        return fmt::format("libssh2 error {}", code);
    }
    return std::string(message, static_cast<size_t>(length));
}

int SshSession::last_errno() const
{
    return libssh2_session_last_errno(m_session.get());
}

int close_sftp_file(SftpFile& file)
{
    if (!file) {
        return 0;
    }
    // release hands the handle over first, so the owner is empty whatever the close returns and
    // its deleter cannot close it again.
    return libssh2_sftp_close_handle(file.release());
}

namespace {

std::string_view sftp_status_name(unsigned long status)
{
    static constexpr std::array<std::string_view, 22> kNames = {
        "ok",
        "end of file",
        "no such file",
        "permission denied",
        "failure",
        "bad message",
        "no connection",
        "connection lost",
        "operation unsupported",
        "invalid handle",
        "no such path",
        "file already exists",
        "write protected",
        "no media",
        "no space on file system",
        "quota exceeded",
        "unknown principal",
        "lock conflict",
        "directory not empty",
        "not a directory",
        "invalid file name",
        "link loop",
    };
    // Status codes index the table directly: 2 gives "no such file", 21 "link loop", and 22 or
    // more "unknown status".
    return status < kNames.size() ? kNames[status] : "unknown status";
}

}  // namespace

std::string sftp_status_text(unsigned long status)
{
    return fmt::format("SFTP status {}: {}", status, sftp_status_name(status));
}

unsigned long sftp_status(const SshSession& session, LIBSSH2_SFTP* sftp)
{
    // Only a LIBSSH2_ERROR_SFTP_PROTOCOL failure carries a server status; any other failure, or no
    // channel, gives LIBSSH2_FX_OK, so sftp_error_text adds nothing.
    if (sftp == nullptr || session.last_errno() != LIBSSH2_ERROR_SFTP_PROTOCOL) {
        return LIBSSH2_FX_OK;
    }
    return libssh2_sftp_last_error(sftp);
}

std::string sftp_error_text(const SshSession& session, LIBSSH2_SFTP* sftp)
{
    std::string text = session.last_error();
    const unsigned long status = sftp_status(session, sftp);
    if (status != LIBSSH2_FX_OK) {
        text += fmt::format(" ({})", sftp_status_text(status));
    }
    return text;
}

}  // namespace trovela
