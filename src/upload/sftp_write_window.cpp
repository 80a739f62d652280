/*
 * Turns a measured round trip into the bytes to keep in flight, scaled by the header's rate and
 * clamped to its minimum and maximum.
 */
#include "upload/sftp_write_window.hpp"

#include <algorithm>

namespace trovela {

std::size_t write_window_for(std::chrono::nanoseconds round_trip)
{
    const auto nanoseconds = static_cast<double>(std::max<std::int64_t>(round_trip.count(), 0));
    const double bytes = nanoseconds * 1e-9 * static_cast<double>(kWindowBytesPerSecond);
    // The comparison is made in double before any cast, so from 31.25 ms on the result is 8 MiB;
    // 10 ms gives 2684354 bytes.
    if (bytes >= static_cast<double>(kMaxWriteWindow)) {
        return kMaxWriteWindow;
    }
    return std::max(kMinWriteWindow, static_cast<std::size_t>(bytes));
}

}  // namespace trovela
