// Captures what a piece of code prints on standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace trovela::testing {

template <typename Action>
std::string captured_stdout(Action&& action)
{
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        std::fflush(stdout);
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace trovela::testing
