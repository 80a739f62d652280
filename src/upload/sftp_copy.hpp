// Streaming bytes from a local reader into an open remote file, with a window of writes in
// flight.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "upload/sftp_connection.hpp"

namespace trovela {

// Reads up to `size` bytes into `buffer`: the count, 0 at the end, negative on failure
// (errno says why).
using LocalReader = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

struct CopyRange {
    // Bytes to send at most; the copy also ends where the reader does.
    std::uint64_t length = std::numeric_limits<std::uint64_t>::max();
    std::size_t window = 1;
};

// Sends what `read` gives into `remote` (at the handle's current offset) until `range.length`
// bytes are sent or the reader ends. `sent` counts the bytes acknowledged so far, and
// `between_writes` runs after each write (it may throw to stop the copy). Returns the error
// text of a failed read or write; a failed write marks a broken connection lost.
std::optional<std::string> copy_to_remote(SftpConnection& connection, const LocalReader& read,
                                          LIBSSH2_SFTP_HANDLE* remote, const CopyRange& range,
                                          std::atomic<std::uint64_t>& sent,
                                          const std::function<void()>& between_writes);

// The text of the last failed libssh2 call on `connection`. When the connection itself
// failed, it is marked lost.
std::string failure_text(SftpConnection& connection);

}  // namespace trovela
