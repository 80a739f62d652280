// How long Discord asks a webhook client to wait after a 429 Too Many Requests answer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/net/http_client.hpp"

namespace trovela {

// A message answered 429 is sent at most this many times, and never waits longer than this
// for its next attempt.
inline constexpr unsigned kMaxWebhookAttempts = 5;
inline constexpr std::chrono::milliseconds kLongestWebhookWait = std::chrono::seconds(60);
// The wait when a 429 answer names none at all.
inline constexpr std::chrono::milliseconds kDefaultWebhookWait = std::chrono::seconds(1);

// The wait a 429 `response` asks for: the `retry_after` member of its JSON body (seconds,
// possibly fractional), else its Retry-After header (seconds), else `kDefaultWebhookWait`.
// Nothing when the value it names is not a number, is negative or is above
// `kLongestWebhookWait`: such an answer is not waited out.
std::optional<std::chrono::milliseconds> webhook_retry_wait(const http::Response& response);

// "1.5s", "60s", "0.25s": a wait as the rate-limit line shows it.
std::string wait_text(std::chrono::milliseconds wait);

}  // namespace trovela
