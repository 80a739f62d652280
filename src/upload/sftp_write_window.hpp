// How many bytes of a file to keep in flight to an SFTP server.
#pragma once

#include <chrono>
#include <cstddef>

namespace trovela {

// libssh2 sends every byte it is handed before it waits for the first acknowledgement, so
// the bytes handed to it at once are the bytes in flight. Too few leave a distant server
// idle between acknowledgements; too many pile up in a near server's buffers, which costs
// OpenSSH more time than it saves (on loopback 4 MiB in flight took twice as long as 1 MiB,
// and 256 KiB was quicker than 1 MiB). So the window covers what 256 MiB/s carries in one
// round trip, at least 256 KiB and at most 8 MiB: 256 KiB up to 0.98 ms, 1 MiB at 3.9 ms,
// 5.1 MiB at 20 ms, 8 MiB from 32 ms. bench/sftp_upload.sh measures.
inline constexpr std::size_t kMinWriteWindow = 256 * 1024;
inline constexpr std::size_t kMaxWriteWindow = 8 * 1024 * 1024;
inline constexpr std::size_t kWindowBytesPerSecond = 256 * 1024 * 1024;

std::size_t write_window_for(std::chrono::nanoseconds round_trip);

}  // namespace trovela
