// Reading the bytes of a piece into the sender's buffer.
#include "stowline/chunk_reader.hpp"

#include <algorithm>
#include <cerrno>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/net/http_client.hpp"

namespace trovela {

void ChunkReader::start(std::uint64_t file_offset, std::uint64_t size)
{
    // Offsets passed to copy are relative to the piece that starts at file_offset; clearing the
    // error lets a new piece start clean.
    m_file_offset = file_offset;
    m_size = size;
    m_error.reset();
}

std::size_t ChunkReader::copy(char* destination, std::uint64_t offset, std::size_t size)
{
    // After an error, or at or past the piece's end, every call returns the failure marker; the
    // text stays until start is called again.
    if (m_error || offset >= m_size) {
        return http::kPartSourceFailed;
    }
    // Example: a 1000-byte piece, offset 900 and size 256 read 100 bytes at file_offset + 900.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_size - offset));
    const std::ptrdiff_t count = read_some_at(m_fd, destination, wanted, m_file_offset + offset);
    // Zero bytes before the piece's end means the file shrank.
    if (count <= 0) {
        m_error = count < 0 ? system_error_text(errno) : kFileShrankText;
        return http::kPartSourceFailed;
    }
    return static_cast<std::size_t>(count);
}

void ChunkReader::throw_read_error() const
{
    if (m_error) {
        throw Error(*m_error);
    }
}

}  // namespace trovela
