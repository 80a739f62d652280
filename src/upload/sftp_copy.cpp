#include "upload/sftp_copy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/error.hpp"
#include "core/files/file.hpp"

namespace trovela {

namespace {

bool is_connection_failure(int code)
{
    switch (code) {
        case LIBSSH2_ERROR_TIMEOUT:
        case LIBSSH2_ERROR_SOCKET_NONE:
        case LIBSSH2_ERROR_SOCKET_SEND:
        case LIBSSH2_ERROR_SOCKET_RECV:
        case LIBSSH2_ERROR_SOCKET_DISCONNECT:
        case LIBSSH2_ERROR_SOCKET_TIMEOUT:
        case LIBSSH2_ERROR_CHANNEL_CLOSED:
        case LIBSSH2_ERROR_CHANNEL_EOF_SENT:
            return true;
        default:
            return false;
    }
}

// libssh2 drops the words of the server's status reply, and a full disk comes back as the
// bare "failure" status from common servers: the free space the server reports tells it.
std::string disk_space_note(LIBSSH2_SFTP_HANDLE* remote)
{
    constexpr std::uint64_t kNearlyFull = 1024 * 1024;
    LIBSSH2_SFTP_STATVFS space{};
    if (libssh2_sftp_fstatvfs(remote, &space) != 0) {
        return {};
    }
    const std::uint64_t free_bytes = space.f_bavail * space.f_frsize;
    if (free_bytes >= kNearlyFull) {
        return {};
    }
    return fmt::format("; the server's disk is full ({} bytes free)", free_bytes);
}

}  // namespace

std::string failure_text(SftpConnection& connection)
{
    std::string text = sftp_error_text(connection.session, connection.sftp.get());
    if (!connection.lost && is_connection_failure(connection.session.last_errno())) {
        connection.abandon(text);
    }
    return text;
}

// libssh2 sends everything one write call is handed before it waits for the first
// acknowledgement, and takes the unacknowledged rest again at the start of the next call.
// So the bytes handed over are kept topped up to the window after every acknowledgement,
// which keeps that many bytes in flight all the time.
std::optional<std::string> copy_to_remote(SftpConnection& connection, const LocalReader& read,
                                          LIBSSH2_SFTP_HANDLE* remote, const CopyRange& range,
                                          std::atomic<std::uint64_t>& sent,
                                          const std::function<void()>& between_writes)
{
    const std::size_t window = std::max<std::size_t>(range.window, 1);
    std::vector<char> buffer(2 * window);
    std::size_t begin = 0;  // first byte not yet acknowledged
    std::size_t end = 0;    // end of the bytes read so far
    std::uint64_t read_total = 0;
    bool at_end = false;
    while (true) {
        between_writes();
        while (!at_end && end - begin < window) {
            if (end == buffer.size()) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            }
            const std::uint64_t left = range.length - read_total;
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
                std::min(buffer.size() - end, window - (end - begin)), left));
            const std::ptrdiff_t got = wanted == 0 ? 0 : read(buffer.data() + end, wanted);
            if (got < 0) {
                return system_error_text(errno);
            }
            if (got == 0) {
                at_end = true;
            }
            end += static_cast<std::size_t>(got);
            read_total += static_cast<std::uint64_t>(got);
        }
        if (begin == end) {
            return std::nullopt;
        }
        const ssize_t written = libssh2_sftp_write(remote, buffer.data() + begin, end - begin);
        if (written == LIBSSH2_ERROR_EAGAIN) {
            continue;
        }
        if (written < 0) {
            std::string text = failure_text(connection);
            if (!connection.lost &&
                sftp_status(connection.session, connection.sftp.get()) != LIBSSH2_FX_OK) {
                text += disk_space_note(remote);
            }
            return text;
        }
        if (written == 0) {
            return "failed to write whole buffer";
        }
        begin += static_cast<std::size_t>(written);
        sent += static_cast<std::uint64_t>(written);
    }
}

}  // namespace trovela
