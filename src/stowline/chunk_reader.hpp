// Reading the pieces of a file into one buffer as they are sent, with the digest computed
// beside the sending.
//
// The sender's requests for bytes are served by reading the file into the buffer right
// there (so the bytes are still in the processor's caches when they are copied on), and a
// background thread feeds what was read to the digest while the network takes its time. A
// resend of the piece is served from the buffer. One buffer of the piece size serves every
// piece of the file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/files/sha256.hpp"

namespace trovela {

class ChunkReader {
public:
    // Takes the bytes read, in file order, on the background thread.
    using DigestSink = std::function<void(std::string_view)>;

    // Reads from the open descriptor `fd` (from its current position) into a buffer of
    // `capacity` bytes, adding every byte read to `digest`.
    ChunkReader(int fd, std::size_t capacity, Sha256& digest);
    // The same, with every byte read handed to `sink`.
    ChunkReader(int fd, std::size_t capacity, DigestSink sink);
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;
    ~ChunkReader();

    // Begins the file's next piece of `size` bytes (at most the capacity). The previous piece
    // must have been finished or abandoned.
    void start(std::size_t size);

    // Copies up to `size` bytes of the current piece from `offset` to `destination`, reading
    // them from the file first when they have not been read yet; returns how many, or
    // `http::kPartSourceFailed` when reading failed.
    std::size_t copy(char* destination, std::uint64_t offset, std::size_t size);

    // Reads what the sender did not ask for, waits until the digest has taken the whole piece,
    // and throws Error with the system's text when reading failed, or when the file ended
    // before the piece did (it shrank while being sent). Rethrows what the digest threw on
    // its thread, for this piece or an earlier one: the digest of the file is then unknown.
    void finish();

    // Stops the current piece; throws the read error, if reading failed, since that is then
    // why the piece could not be sent.
    void abandon();

private:
    // Reads the file until `end` bytes of the piece are in the buffer; false on failure.
    bool read_up_to(std::size_t end);
    void hash_what_is_read();
    void hash_pieces();
    void stop_hashing();

    int m_fd;
    std::size_t m_capacity;
    std::unique_ptr<char[]> m_buffer;
    DigestSink m_sink;
    std::size_t m_size = 0;
    std::optional<std::string> m_error;
    // What the digest threw on the background thread; read only after joining it.
    std::exception_ptr m_digest_failure;

    std::mutex m_mutex;
    std::condition_variable m_progress;
    std::size_t m_read = 0;  // bytes of the piece in the buffer
    bool m_stop = false;
    std::thread m_hasher;
};

}  // namespace trovela
