// What a webhook's reply says about the post: delivered, or why not.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/http_client.hpp"

namespace trovela {

// The longest part of Discord's own error message that a failure quotes.
inline constexpr std::size_t kQuotedDiscordMessageLength = 300;

// Why the reply `response` to a post to the webhook `url` means the message was not
// delivered, as the cause of "Discord webhook returned error status"; nothing when the post
// was taken (any status outside 300 to 599).
//
// A 3xx names the status and the Location it points to ("redirects are not followed"); a 4xx
// adds the "message" of Discord's JSON error reply and its "code". The URL and the Location
// have their secrets masked as `mask_webhook_url` does, and every text from the server is
// freed of the webhook's secrets and of control characters, and cut to 300 characters.
std::optional<std::string> webhook_failure(const http::Response& response, std::string_view url);

}  // namespace trovela
