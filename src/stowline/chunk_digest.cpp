// Hashing the uploaded file beside the sending.
#include "stowline/chunk_digest.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/files/sha256.hpp"
#include "stowline/chunk_reader.hpp"

namespace trovela {

namespace {

// Large enough that a read costs little against hashing it, small enough to stay in the
// processor's caches.
constexpr std::size_t kHashBuffer = 256 * 1024;

}  // namespace

ChunkDigest::ChunkDigest(int fd, std::uint64_t size) : m_fd(fd), m_size(size)
{
    m_thread = std::thread([this] { run(); });
}

ChunkDigest::~ChunkDigest()
{
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ChunkDigest::run()
{
    // An exception leaving this thread would end the process; `wait` rethrows it instead.
    try {
        Sha256 digest;
        const auto buffer = std::make_unique_for_overwrite<char[]>(kHashBuffer);
        std::uint64_t done = 0;
        while (done < m_size) {
            if (m_stop) {
                return;
            }
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(kHashBuffer, m_size - done));
            const std::ptrdiff_t count = read_some_at(m_fd, buffer.get(), wanted, done);
            if (count <= 0) {
                throw Error(count < 0 ? system_error_text(errno) : kFileShrankText);
            }
            digest.update(std::string_view(buffer.get(), static_cast<std::size_t>(count)));
            done += static_cast<std::uint64_t>(count);
        }
        m_hex = digest.hex_digest();
    } catch (...) {
        m_failure = std::current_exception();
    }
}

std::string ChunkDigest::wait()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
    return m_hex;
}

}  // namespace trovela
