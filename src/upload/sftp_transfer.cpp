// One file to the SFTP server: temporary name, pipelined writes, rename into place.
#include "upload/sftp_transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <random>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/terminal/interrupt.hpp"
#include "upload/sftp_copy.hpp"
#include "upload/sftp_paths.hpp"
#include "upload/sftp_rename.hpp"
#include "upload/sftp_write_window.hpp"

namespace trovela {

namespace {

std::string random_token()
{
    std::random_device device;
    return fmt::format("{:08x}", device());
}

std::uint64_t file_size(int fd)
{
    return regular_file_size(fd).value_or(0);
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
    const std::uint64_t size = file_size(local.get());
    const auto progress = make_progress(progress_factory, size);

    LIBSSH2_SFTP* sftp = connection.sftp.get();
    const std::string token = random_token();
    const std::string temporary = temporary_remote_path(result.remote_path, token);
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
        return failed(std::move(result), fmt::format("Failed to create remote file: {}: {}",
                                                     temporary, failure_text(connection)));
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

    std::atomic<std::uint64_t> sent{0};
    std::uint64_t reported = 0;
    const auto report = [&] {
        signals.checkpoint();
        if (sent != reported) {
            reported = sent;
            progress->set_position(reported);
        }
    };
    const LocalReader read = [&local](char* buffer, std::size_t bytes) {
        return read_some(local.get(), buffer, bytes);
    };
    std::optional<std::string> error =
        copy_to_remote(connection, read, remote.get(), {CopyRange{}.length, window}, sent, report);
    if (close_sftp_file(remote) != 0 && !error) {
        error = failure_text(connection);
    }
    if (!error) {
        error = move_into_place(connection, temporary, result.remote_path, token);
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
