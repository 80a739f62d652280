// Captures what a piece of code prints on standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "core/error.hpp"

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

// Runs `action`, capturing standard output even when it throws Error; returns the output
// and the error chain joined by " | " (empty on success).
template <typename Action>
std::pair<std::string, std::string> captured_outcome(Action&& action)
{
    std::string error_text;
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    try {
        action();
    } catch (const Error& error) {
        for (const std::string& line : error.chain()) {
            error_text += error_text.empty() ? line : " | " + line;
        }
    }
    std::fflush(stdout);
    return {::testing::internal::GetCapturedStdout(), error_text};
}

}  // namespace trovela::testing
