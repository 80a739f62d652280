// The bytes kept in flight follow the measured round trip, within their bounds.
#include "upload/sftp_write_window.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

using namespace std::chrono_literals;

TEST(SftpWriteWindow, CoversOneRoundTripWithinItsBounds)
{
    constexpr std::size_t MiB = 1024 * 1024;
    const struct {
        std::chrono::nanoseconds round_trip;
        std::size_t window;
    } cases[] = {
        {-1ns, MiB / 4},  // a clock step backwards
        {0ns, MiB / 4},
        {300us, MiB / 4},  // loopback
        {976us, MiB / 4},
        {977us, 262'261},
        {3906us, 1'048'508},
        {20ms, 5'368'709},  // 256 MiB/s times 20 ms, rounded down
        {32ms, 8 * MiB},
        {2s, 8 * MiB},
        {std::chrono::nanoseconds::max(), 8 * MiB},  // no overflow
    };
    for (const auto& example : cases) {
        EXPECT_EQ(write_window_for(example.round_trip), example.window)
            << example.round_trip.count() << " ns";
    }
}

}  // namespace
}  // namespace trovela
