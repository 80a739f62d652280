// Captures what a piece of code prints on standard output, and the errors it throws.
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

// What `action` prints on standard error (verbose lines, warnings named so).
template <typename Action>
std::string captured_stderr(Action&& action)
{
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
    try {
        action();
    } catch (...) {
        std::fflush(stderr);
        ::testing::internal::GetCapturedStderr();
        throw;
    }
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}

// The error chain on one line, joined by " | ".
inline std::string chain_text(const Error& error)
{
    std::string text;
    for (const std::string& line : error.chain()) {
        text += text.empty() ? line : " | " + line;
    }
    return text;
}

// The chain of the Error that `action` throws, or "" when it succeeds.
template <typename Action>
std::string failure_text(Action&& action)
{
    try {
        action();
    } catch (const Error& error) {
        return chain_text(error);
    }
    return "";
}

// The top message of the Error `action` throws; empty when it throws none.
template <typename Action>
std::string failure_message(Action&& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return "";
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
        error_text = chain_text(error);
    }
    std::fflush(stdout);
    return {::testing::internal::GetCapturedStdout(), error_text};
}

}  // namespace trovela::testing
