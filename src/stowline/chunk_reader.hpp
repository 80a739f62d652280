// Serving the sender's requests for the bytes of one piece of a file straight from the file.
//
// Each request is read from the file into the sender's own buffer at the piece's offset: no
// copy of the piece is kept, and a resend of it reads the file again. The digest of the
// file is computed elsewhere (chunk_digest.hpp), so reading for the network never waits for
// hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trovela {

class ChunkReader {
public:
    // Reads from the open regular file `fd`; the descriptor's position is left alone.
    explicit ChunkReader(int fd) : m_fd(fd) {}

    // Begins the piece of `size` bytes at `file_offset`, forgetting an earlier read error.
    void start(std::uint64_t file_offset, std::uint64_t size);

    // Reads up to `size` bytes of the current piece from `offset` (within the piece) into
    // `destination`; returns how many, or `http::kPartSourceFailed` when reading failed or the
    // file ended before the piece did (it shrank while being sent).
    std::size_t copy(char* destination, std::uint64_t offset, std::size_t size);

    // Throws Error with the reason the last read failed, if one did: that is then why the
    // piece could not be sent.
    void throw_read_error() const;

private:
    int m_fd;
    std::uint64_t m_file_offset = 0;
    std::uint64_t m_size = 0;
    std::optional<std::string> m_error;
};

// What a read of a file that became shorter than announced reports.
inline constexpr const char* kFileShrankText =
    "Unexpected end of file: the file became shorter while it was being uploaded";

}  // namespace trovela
