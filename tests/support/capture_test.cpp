#include "support/capture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace trovela {
namespace {

// A helper that leaves a stream captured breaks every later capture and hides the rest of
// the test program's output, so each must give the stream back whatever the action throws.
TEST(CaptureHelpers, GiveTheStreamBackWhateverTheActionThrows)
{
    const auto throws_runtime_error = [] {
        std::printf("before the throw\n");
        std::fprintf(stderr, "before the throw\n");
        throw std::runtime_error("not an Error");
    };
    EXPECT_THROW((void)testing::captured_stdout(throws_runtime_error), std::runtime_error);
    EXPECT_THROW((void)testing::captured_stderr(throws_runtime_error), std::runtime_error);
    EXPECT_THROW((void)testing::captured_outcome(throws_runtime_error), std::runtime_error);
    EXPECT_THROW((void)testing::captured_stdout([] { throw Error("failed"); }), Error);

    EXPECT_EQ(testing::captured_stdout([] { std::printf("out"); }), "out");
    EXPECT_EQ(testing::captured_stderr([] { std::fprintf(stderr, "err"); }), "err");
    const auto [output, error] = testing::captured_outcome([] {
        std::printf("partial");
        throw Error("failed");
    });
    EXPECT_EQ(output, "partial");
    EXPECT_EQ(error, "failed");
}

}  // namespace
}  // namespace trovela
