// The background filling of the chunk buffer.
#include "stowline/chunk_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/error.hpp"
#include "core/http_client.hpp"

namespace trovela {

namespace {

// Bytes read per step: small enough that sending starts at once, large enough to keep the
// number of system calls and wake-ups low.
constexpr std::size_t kReadStep = 512 * 1024;

}  // namespace

ChunkReader::ChunkReader(int fd, std::size_t capacity, Sha256& digest)
    : m_fd(fd),
      m_capacity(capacity),
      m_buffer(capacity > 0 ? std::make_unique_for_overwrite<char[]>(capacity) : nullptr),
      m_digest(digest)
{
}

ChunkReader::~ChunkReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    join();
}

void ChunkReader::start(std::size_t size)
{
    join();
    m_size = std::min(size, m_capacity);
    m_filled = 0;
    m_stop = false;
    m_error.reset();
    m_thread = std::thread([this] { fill(); });
}

void ChunkReader::fill()
{
    std::size_t filled = 0;
    while (filled < m_size) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stop) {
                return;
            }
        }
        const std::size_t step = std::min(kReadStep, m_size - filled);
        const ssize_t count = ::read(m_fd, m_buffer.get() + filled, step);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        std::optional<std::string> error;
        if (count < 0) {
            error = system_error_text(errno);
        } else if (count == 0) {
            error = "Unexpected end of file: the file became shorter while it was being uploaded";
        }
        if (error) {
            const std::lock_guard lock(m_mutex);
            m_error = std::move(error);
            m_progress.notify_all();
            return;
        }
        const std::string_view piece(m_buffer.get() + filled, static_cast<std::size_t>(count));
        filled += piece.size();
        {
            const std::lock_guard lock(m_mutex);
            m_filled = filled;
        }
        m_progress.notify_all();
        try {
            m_digest.update(piece);  // while the sender copies the same bytes
        } catch (const Error& failure) {
            const std::lock_guard lock(m_mutex);
            m_error = failure.message();
            m_progress.notify_all();
            return;
        }
    }
}

std::size_t ChunkReader::copy(char* destination, std::uint64_t offset, std::size_t size)
{
    std::size_t available = 0;
    {
        std::unique_lock lock(m_mutex);
        m_progress.wait(lock, [&] { return m_filled > offset || m_error.has_value(); });
        if (m_filled <= offset) {
            return http::kPartSourceFailed;
        }
        available = std::min<std::size_t>(size, m_filled - static_cast<std::size_t>(offset));
    }
    // The filled part is not written again until the next piece starts.
    std::memcpy(destination, m_buffer.get() + offset, available);
    return available;
}

void ChunkReader::finish()
{
    join();
    if (m_error) {
        throw Error(*m_error);
    }
}

void ChunkReader::abandon()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    join();
    if (m_error) {
        throw Error(*m_error);
    }
}

void ChunkReader::join()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

}  // namespace trovela
