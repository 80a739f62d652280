// The SHA-256 of the file whose pieces are being sent, computed on a thread of its own.
//
// The thread reads the file at its own offsets through a small buffer, independently of the
// sender, so hashing and sending never take turns. The digest is of the file's bytes as that
// thread read them: when the file changes during the upload, they differ from the bytes sent,
// and the comparison with the server's checksum fails, as it should.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

namespace trovela {

class ChunkDigest {
public:
    // Starts hashing the first `size` bytes of the open regular file `fd`.
    ChunkDigest(int fd, std::uint64_t size);
    ChunkDigest(const ChunkDigest&) = delete;
    ChunkDigest& operator=(const ChunkDigest&) = delete;
    // Stops the thread early when nobody waited for the digest.
    ~ChunkDigest();

    // Waits for the digest and returns it as 64 lower-case hex digits. Throws Error with the
    // system's text when reading failed, the shrinking file's text when the file ended early,
    // or what the digest threw.
    std::string wait();

private:
    void run();

    int m_fd;
    std::uint64_t m_size;
    std::atomic<bool> m_stop{false};
    // Written by the thread, read only after joining it.
    std::string m_hex;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

}  // namespace trovela
