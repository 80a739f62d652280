// One file to the SFTP server: temporary name, pipelined writes, rename into place.
#include "upload/sftp_transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/terminal/interrupt.hpp"
#include "upload/sftp_paths.hpp"
#include "upload/sftp_write_window.hpp"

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

// The text of the last failed libssh2 call. When the connection itself failed, it is
// marked lost.
std::string failure_text(SftpConnection& connection)
{
    std::string text = sftp_error_text(connection.session, connection.sftp.get());
    if (!connection.lost && is_connection_failure(connection.session.last_errno())) {
        connection.abandon(text);
    }
    return text;
}

std::string random_token()
{
    std::random_device device;
    return fmt::format("{:08x}", device());
}

std::uint64_t file_size(int fd)
{
    return regular_file_size(fd).value_or(0);
}

// Streams the file behind `local` into `remote`. libssh2 sends everything one write call is
// handed before it waits for the first acknowledgement, and takes the unacknowledged rest
// again at the start of the next call. So the bytes handed over are kept topped up to
// `window` after every acknowledgement, which keeps that many bytes in flight all the time.
// Returns the error text of a failed read or write. Held signals are let in between writes,
// so an interruption is noticed within one write's time.
std::optional<std::string> copy_to_remote(SftpConnection& connection, int local,
                                          LIBSSH2_SFTP_HANDLE* remote, std::size_t window,
                                          TransferProgress& progress,
                                          interrupt::HeldSignals& signals)
{
    window = std::max<std::size_t>(window, 1);
    std::vector<char> buffer(2 * window);
    std::size_t begin = 0;  // first byte not yet acknowledged
    std::size_t end = 0;    // end of the bytes read so far
    bool at_end = false;
    std::uint64_t total = 0;
    while (true) {
        signals.checkpoint();
        while (!at_end && end - begin < window) {
            if (end == buffer.size()) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            }
            const std::size_t wanted = std::min(buffer.size() - end, window - (end - begin));
            const std::ptrdiff_t got = read_some(local, buffer.data() + end, wanted);
            if (got < 0) {
                return system_error_text(errno);
            }
            if (got == 0) {
                at_end = true;
            }
            end += static_cast<std::size_t>(got);
        }
        if (begin == end) {
            return std::nullopt;
        }
        const ssize_t sent = libssh2_sftp_write(remote, buffer.data() + begin, end - begin);
        if (sent == LIBSSH2_ERROR_EAGAIN) {
            continue;
        }
        if (sent < 0) {
            return failure_text(connection);
        }
        if (sent == 0) {
            return "failed to write whole buffer";
        }
        begin += static_cast<std::size_t>(sent);
        total += static_cast<std::uint64_t>(sent);
        progress.set_position(total);
    }
}

int rename_remote(LIBSSH2_SFTP* sftp, const std::string& from, const std::string& to)
{
    return libssh2_sftp_rename_ex(
        sftp, from.data(), static_cast<unsigned>(from.size()), to.data(),
        static_cast<unsigned>(to.size()),
        LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE);
}

bool remote_entry_exists(LIBSSH2_SFTP* sftp, const std::string& path)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    return libssh2_sftp_stat_ex(sftp, path.data(), static_cast<unsigned>(path.size()),
                                LIBSSH2_SFTP_LSTAT, &attributes) == 0;
}

void remove_remote(LIBSSH2_SFTP* sftp, const std::string& path)
{
    libssh2_sftp_unlink_ex(sftp, path.data(), static_cast<unsigned>(path.size()));
}

// Removes the temporary file on the server unless it was moved into place: on a failure,
// and also when a signal leaves send_file by Interrupted, through the still open session
// (declared before the file's handle, so that the handle is closed first).
class RemoteTemporary {
public:
    RemoteTemporary(SftpConnection& connection, const std::string& path)
        : m_connection(connection), m_path(path)
    {
    }
    RemoteTemporary(const RemoteTemporary&) = delete;
    RemoteTemporary& operator=(const RemoteTemporary&) = delete;
    ~RemoteTemporary() { remove(); }
    // The file was created by us and is ours to remove.
    void created() { m_exists = true; }
    // It is in place under its final name now.
    void moved() { m_exists = false; }
    void remove()
    {
        if (m_exists && !m_connection.lost) {
            remove_remote(m_connection.sftp.get(), m_path);
        }
        m_exists = false;
    }

private:
    SftpConnection& m_connection;
    const std::string& m_path;
    bool m_exists = false;
};

// Renames the complete temporary file onto `target`. Servers speaking SFTP version 3 (the
// common case) do not replace an existing file on rename; then the old file is removed
// first. Returns the error text on failure.
std::optional<std::string> move_into_place(SftpConnection& connection, const std::string& temporary,
                                           const std::string& target)
{
    LIBSSH2_SFTP* sftp = connection.sftp.get();
    if (rename_remote(sftp, temporary, target) == 0) {
        return std::nullopt;
    }
    std::string error = failure_text(connection);
    if (!connection.lost && remote_entry_exists(sftp, target)) {
        remove_remote(sftp, target);
        if (rename_remote(sftp, temporary, target) == 0) {
            return std::nullopt;
        }
        error = failure_text(connection);
    }
    return fmt::format("Failed to move the uploaded file into place: {}", error);
}

// The failed result, its error naming the file and where it was going, above `cause`.
UploadResult failed(UploadResult result, std::string cause)
{
    result.success = false;
    result.error = result_error_text(
        Error(fmt::format("Failed to upload {} to {}", result.local_path, result.remote_path),
              std::move(cause)));
    return result;
}

}  // namespace

UploadResult send_file(SftpConnection& connection, const UploadMapping& mapping,
                       const SftpSettings& settings, const ProgressFactory& progress_factory,
                       const SftpLimits& limits)
{
    UploadResult result;
    result.local_path = mapping.local_path;
    result.remote_path = sftp_remote_path(settings.remote_dir, mapping.remote_name);
    result.architecture = sftp_result_architecture(mapping.local_path);

    const Fd local = open_without_blocking(mapping.local_path);
    if (!local) {
        return failed(std::move(result),
                      fmt::format("File not found: {}", system_error_text(errno)));
    }
    if (auto problem = check_regular_file(local.get())) {
        return failed(std::move(result), std::move(*problem));
    }
    if (connection.lost) {
        return failed(std::move(result),
                      fmt::format("Connection to the server lost: {}", *connection.lost));
    }
    const auto progress = make_progress(progress_factory, file_size(local.get()));

    LIBSSH2_SFTP* sftp = connection.sftp.get();
    const std::string temporary = temporary_remote_path(result.remote_path, random_token());
    // A signal would break libssh2's waiting on the socket: it is held back and honoured
    // between writes, once the temporary file is gone.
    interrupt::HeldSignals signals;
    RemoteTemporary remote_temporary(connection, temporary);
    // Opening and setting the mode are one round trip each; the quicker of the two tells
    // how far away the server is, and so how much to keep in flight.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point opening = Clock::now();
    SftpFile remote(libssh2_sftp_open_ex(
        sftp, temporary.data(), static_cast<unsigned>(temporary.size()),
        LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL, 0644, LIBSSH2_SFTP_OPENFILE));
    if (!remote) {
        progress->finish(false);
        return failed(std::move(result),
                      fmt::format("Failed to create remote file: {}", failure_text(connection)));
    }
    remote_temporary.created();
    // The server applies its umask to the mode given at creation; the files are meant to be
    // readable by all, as a download folder needs.
    const Clock::time_point opened = Clock::now();
    LIBSSH2_SFTP_ATTRIBUTES mode{};
    mode.flags = LIBSSH2_SFTP_ATTR_PERMISSIONS;
    mode.permissions = 0644;
    libssh2_sftp_fsetstat(remote.get(), &mode);
    const Clock::duration round_trip = std::min(opened - opening, Clock::now() - opened);
    const std::size_t window = limits.write_window.value_or(write_window_for(round_trip));

    std::optional<std::string> error =
        copy_to_remote(connection, local.get(), remote.get(), window, *progress, signals);
    if (close_sftp_file(remote) != 0 && !error) {
        error = failure_text(connection);
    }
    if (!error) {
        error = move_into_place(connection, temporary, result.remote_path);
    }
    if (error) {
        remote_temporary.remove();
    } else {
        remote_temporary.moved();
    }
    progress->finish(!error);
    signals.end();
    if (error) {
        return failed(std::move(result), std::move(*error));
    }
    result.success = true;
    result.download_url = sftp_download_url(settings.download_base_url, mapping.remote_name);
    return result;
}

}  // namespace trovela
