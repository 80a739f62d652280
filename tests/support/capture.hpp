// Captures what a piece of code prints on standard output or error, and the errors it throws.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "core/error.hpp"

namespace trovela::testing {

// Captures standard output or standard error from construction until text() or the end of
// the object, so that the stream comes back whatever the code in between throws: a stream
// left captured would break every later capture and hide the rest of the test's output.
class StreamCapture {
public:
    enum class Stream { out, err };

    explicit StreamCapture(Stream stream) : m_stream(stream)
    {
        std::fflush(file());
        if (m_stream == Stream::out) {
            ::testing::internal::CaptureStdout();
        } else {
            ::testing::internal::CaptureStderr();
        }
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    ~StreamCapture()
    {
        if (m_active) {
            (void)text();
        }
    }

    // Ends the capture; what was written meanwhile.
    std::string text()
    {
        m_active = false;
        std::fflush(file());
        return m_stream == Stream::out ? ::testing::internal::GetCapturedStdout()
                                       : ::testing::internal::GetCapturedStderr();
    }

private:
    [[nodiscard]] std::FILE* file() const { return m_stream == Stream::out ? stdout : stderr; }

    Stream m_stream;
    bool m_active = true;
};

// What `action` prints on standard output.
template <typename Action>
std::string captured_stdout(Action&& action)
{
    StreamCapture capture(StreamCapture::Stream::out);
    action();
    return capture.text();
}

// What `action` prints on standard error (verbose lines, warnings named so).
template <typename Action>
std::string captured_stderr(Action&& action)
{
    StreamCapture capture(StreamCapture::Stream::err);
    action();
    return capture.text();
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
    StreamCapture capture(StreamCapture::Stream::out);
    std::string error_text;
    try {
        action();
    } catch (const Error& error) {
        error_text = chain_text(error);
    }
    return {capture.text(), error_text};
}

}  // namespace trovela::testing
