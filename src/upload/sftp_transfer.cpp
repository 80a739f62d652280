// One file to the SFTP server: temporary name, pipelined writes, rename into place.
#include "upload/sftp_transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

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

std::string changed_while_sending(std::uint64_t before, std::uint64_t now)
{
    return fmt::format(
        "The file changed while it was being uploaded ({} bytes at the start, {} "
        "now)",
        before, now);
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

// Thrown between writes to end a copy early.
struct CopyStopped {};

// The far half of a file: sent into the same temporary file at its own offsets by the
// second connection, on a thread of its own, while the first connection sends the near half.
// It reads the descriptor the near half reads, at its own offsets: opening the path again
// could find another file there (a build that renames its new artifact over the old one).
class FarHalf {
public:
    FarHalf(SftpConnection& connection, int local, std::string temporary, std::uint64_t offset,
            std::uint64_t length, std::size_t window)
        : m_connection(connection),
          m_local(local),
          m_temporary(std::move(temporary)),
          m_offset(offset),
          m_length(length),
          m_window(window),
          m_thread([this] { run(); })
    {
    }
    FarHalf(const FarHalf&) = delete;
    FarHalf& operator=(const FarHalf&) = delete;
    // Leaving early (a failure of the near half, a signal) stops the far half between writes.
    ~FarHalf()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
    }

    // Waits for the far half to end, running `while_waiting` now and then (it may throw);
    // the error text when it failed.
    std::optional<std::string> finish(const std::function<void()>& while_waiting)
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            lock.unlock();
            while_waiting();
            lock.lock();
            m_ended.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done.load(); });
        }
        lock.unlock();
        m_thread.join();
        return m_error;
    }

    [[nodiscard]] std::uint64_t sent() const { return m_sent; }
    // The far half has ended without sending all of its bytes.
    [[nodiscard]] bool failed() const { return m_done && m_error.has_value(); }

private:
    void run()
    {
        try {
            m_error = send();
        } catch (const CopyStopped&) {
            m_error = "stopped";
        }
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_ended.notify_all();
    }

    std::optional<std::string> send()
    {
        LIBSSH2_SFTP* sftp = m_connection.sftp.get();
        SftpFile remote(libssh2_sftp_open_ex(sftp, m_temporary.data(),
                                             static_cast<unsigned>(m_temporary.size()),
                                             LIBSSH2_FXF_WRITE, 0, LIBSSH2_SFTP_OPENFILE));
        if (!remote) {
            return fmt::format("Failed to open the file on the second connection: {}",
                               failure_text(m_connection));
        }
        libssh2_sftp_seek64(remote.get(), m_offset);
        std::uint64_t position = m_offset;
        const LocalReader read = [this, &position](char* buffer, std::size_t size) {
            const std::ptrdiff_t got = read_some_at(m_local, buffer, size, position);
            if (got > 0) {
                position += static_cast<std::uint64_t>(got);
            }
            return got;
        };
        std::optional<std::string> error =
            copy_to_remote(m_connection, read, remote.get(), {m_length, m_window}, m_sent, [this] {
                if (m_stop) {
                    throw CopyStopped{};
                }
            });
        if (!error && m_sent != m_length) {
            error = changed_while_sending(m_offset + m_length, file_size(m_local));
        }
        if (close_sftp_file(remote) != 0 && !error) {
            error = failure_text(m_connection);
        }
        return error;
    }

    SftpConnection& m_connection;
    const int m_local;
    const std::string m_temporary;
    const std::uint64_t m_offset;
    const std::uint64_t m_length;
    const std::size_t m_window;
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::optional<std::string> m_error;
    std::thread m_thread;  // last: it starts once everything it uses is in place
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
                       const SftpLimits& limits, SecondSftpConnection* second_connection)
{
    UploadResult result;
    result.local_path = mapping.local_path;
    result.remote_path = sftp_remote_path(settings.remote_dir, mapping.remote_name);
    result.architecture = sftp_result_architecture(mapping.local_path);

    const Fd local = open_without_blocking(path_from_utf8(mapping.local_path));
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
    const Clock::time_point opened = Clock::now();
    remote_temporary.created();

    // A large file goes over two connections at once, half each, when there are two. The far
    // half starts now, so that its opening overlaps the setting of the mode.
    SftpConnection* second =
        second_connection != nullptr && limits.split_from && size >= *limits.split_from && size >= 2
            ? second_connection->get(settings.verbose, [&signals] { signals.checkpoint(); })
            : nullptr;
    const std::uint64_t near_length = second ? size / 2 : CopyRange{}.length;
    std::optional<FarHalf> far_half;
    if (second) {
        far_half.emplace(*second, local.get(), temporary, near_length, size - near_length,
                         limits.write_window.value_or(write_window_for(opened - opening)));
    }

    // The server applies its umask to the mode given at creation; the files are meant to be
    // readable by all, as a download folder needs.
    const Clock::time_point setting_mode = Clock::now();
    LIBSSH2_SFTP_ATTRIBUTES mode{};
    mode.flags = LIBSSH2_SFTP_ATTR_PERMISSIONS;
    mode.permissions = 0644;
    libssh2_sftp_fsetstat(remote.get(), &mode);
    const Clock::duration round_trip = std::min(opened - opening, Clock::now() - setting_mode);
    const std::size_t window = limits.write_window.value_or(write_window_for(round_trip));

    std::atomic<std::uint64_t> near_sent{0};
    std::uint64_t reported = 0;
    const auto report = [&] {
        signals.checkpoint();
        if (far_half && far_half->failed()) {
            throw CopyStopped{};  // the file has failed already
        }
        const std::uint64_t position = near_sent + (far_half ? far_half->sent() : 0);
        if (position != reported) {
            progress->set_position(position);
            reported = position;
        }
    };
    const LocalReader read = [&local](char* buffer, std::size_t bytes) {
        return read_some(local.get(), buffer, bytes);
    };
    std::optional<std::string> error;
    try {
        error = copy_to_remote(connection, read, remote.get(), {near_length, window}, near_sent,
                               report);
    } catch (const CopyStopped&) {
    }
    if (far_half && error) {
        far_half.reset();
    } else if (far_half) {
        error = far_half->finish([&] {
            signals.checkpoint();
            progress->set_position(near_sent + far_half->sent());
        });
        const std::uint64_t now = file_size(local.get());
        if (!error && (near_sent != near_length || now != size)) {
            error = changed_while_sending(size, now);
        }
    }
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
