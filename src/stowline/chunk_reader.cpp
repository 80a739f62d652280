// Reading chunks as they are sent, and hashing them beside the network.
#include "stowline/chunk_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/net/http_client.hpp"

namespace trovela {

namespace {

// The digest takes the bytes read in batches of this size: fewer wake-ups of its thread.
constexpr std::size_t kHashBatch = 1024 * 1024;

}  // namespace

ChunkReader::ChunkReader(int fd, std::size_t capacity, Sha256& digest)
    : ChunkReader(fd, capacity, [&digest](std::string_view bytes) { digest.update(bytes); })
{
}

ChunkReader::ChunkReader(int fd, std::size_t capacity, DigestSink sink)
    : m_fd(fd),
      m_capacity(capacity),
      m_buffer(capacity > 0 ? std::make_unique_for_overwrite<char[]>(capacity) : nullptr),
      m_sink(std::move(sink))
{
}

ChunkReader::~ChunkReader()
{
    stop_hashing();
}

void ChunkReader::start(std::size_t size)
{
    stop_hashing();
    m_size = std::min(size, m_capacity);
    m_error.reset();
    m_read = 0;
    m_stop = false;
    m_hasher = std::thread([this] { hash_what_is_read(); });
}

bool ChunkReader::read_up_to(std::size_t end)
{
    std::size_t read = m_read;  // only this thread changes it
    while (read < end) {
        const std::ptrdiff_t count = read_some(m_fd, m_buffer.get() + read, end - read);
        if (count <= 0) {
            m_error = count < 0 ? system_error_text(errno)
                                : "Unexpected end of file: the file became shorter while it "
                                  "was being uploaded";
            return false;
        }
        read += static_cast<std::size_t>(count);
    }
    bool batch_ready = false;
    {
        const std::lock_guard lock(m_mutex);
        batch_ready = read / kHashBatch != m_read / kHashBatch || read == m_size;
        m_read = read;
    }
    if (batch_ready) {
        m_progress.notify_one();
    }
    return true;
}

std::size_t ChunkReader::copy(char* destination, std::uint64_t offset, std::size_t size)
{
    if (m_error || offset >= m_size) {
        return http::kPartSourceFailed;
    }
    const auto begin = static_cast<std::size_t>(offset);
    const std::size_t end = std::min(m_size, begin + size);
    if (end > m_read && !read_up_to(end)) {
        return http::kPartSourceFailed;
    }
    std::memcpy(destination, m_buffer.get() + begin, end - begin);
    return end - begin;
}

void ChunkReader::hash_what_is_read()
{
    if (m_digest_failure) {
        return;  // the digest is broken for the rest of the file
    }
    // An exception leaving this thread would end the process; the owner rethrows it instead.
    try {
        hash_pieces();
    } catch (...) {
        m_digest_failure = std::current_exception();
    }
}

void ChunkReader::hash_pieces()
{
    std::size_t hashed = 0;
    while (true) {
        std::size_t read = 0;
        {
            std::unique_lock lock(m_mutex);
            m_progress.wait(
                lock, [&] { return m_stop || m_read >= std::min(m_size, hashed + kHashBatch); });
            if (m_read == hashed) {
                return;  // stopped, and everything read is hashed
            }
            read = m_read;
        }
        // The bytes up to `read` are not written again until the next piece starts.
        m_sink(std::string_view(m_buffer.get() + hashed, read - hashed));
        hashed = read;
    }
}

void ChunkReader::stop_hashing()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_progress.notify_one();
    if (m_hasher.joinable()) {
        m_hasher.join();
    }
}

void ChunkReader::finish()
{
    if (!m_error) {
        read_up_to(m_size);
    }
    stop_hashing();  // after the hasher has taken everything read
    if (m_error) {
        throw Error(*m_error);
    }
    if (m_digest_failure) {
        std::rethrow_exception(m_digest_failure);
    }
}

void ChunkReader::abandon()
{
    stop_hashing();
    if (m_error) {
        throw Error(*m_error);
    }
}

}  // namespace trovela
