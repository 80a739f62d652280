// Reading the pieces of a file into one buffer while each is being sent.
//
// A background thread fills the buffer from the file step by step and feeds each step to the
// digest; the sender copies out of the part already filled, waiting when it catches up. So
// reading and hashing overlap with the network, and one buffer of the piece size serves every
// piece of the file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/sha256.hpp"

namespace trovela {

class ChunkReader {
public:
    // Reads from the open descriptor `fd` (from its current position) into a buffer of
    // `capacity` bytes, adding every byte read to `digest`.
    ChunkReader(int fd, std::size_t capacity, Sha256& digest);
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;
    ~ChunkReader();

    // Starts reading the file's next `size` bytes (at most the capacity) into the buffer. The
    // previous piece must have been finished or abandoned.
    void start(std::size_t size);

    // Copies up to `size` bytes of the current piece from `offset` to `destination` once they
    // are read, and returns how many; `http::kPartSourceFailed` when reading failed first.
    std::size_t copy(char* destination, std::uint64_t offset, std::size_t size);

    // Waits until the whole piece is read. Throws Error with the system's text when reading
    // failed, or when the file ended before the piece did (it shrank while being sent).
    void finish();

    // Stops reading the current piece and waits for the thread; throws the read error, if
    // reading failed, since that is then why the piece could not be sent.
    void abandon();

private:
    void fill();
    void join();

    int m_fd;
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_buffer;
    Sha256& m_digest;

    std::mutex m_mutex;
    std::condition_variable m_progress;
    std::size_t m_size = 0;
    std::size_t m_filled = 0;
    bool m_stop = false;
    std::optional<std::string> m_error;
    std::thread m_thread;
};

}  // namespace trovela
