// Posting the announcement: every webhook in turn, stopping at the first failure.
#include "discord/notification.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <optional>

#include "core/error.hpp"
#include "core/net/http_client.hpp"
#include "core/net/redact.hpp"
#include "discord/webhook_reply.hpp"

namespace trovela {

namespace {

// Discord answers a post with no body, or with the message echoed back (a few KiB), or with
// a short JSON error; anything near this size is not Discord.
constexpr std::size_t kWebhookMaxReplySize = std::size_t{1} << 20;

void post(http::HttpTransport& transport, const std::string& url, const std::string& body)
{
    const std::string shown_url = mask_webhook_url(url);
    http::Request request = http::json_post_request(url, body);
    request.shown_url = shown_url;
    request.redact = webhook_secrets(url);
    request.max_body_size = kWebhookMaxReplySize;
    const http::Response response =
        with_context(fmt::format("Failed to send Discord webhook to {}", shown_url),
                     [&] { return transport.send(request); });
    if (std::optional<std::string> failure = webhook_failure(response, url)) {
        throw Error("Discord webhook returned error status", std::move(*failure));
    }
}

}  // namespace

void send_release_notification(const DiscordConfig& discord, const ReleaseFacts& facts)
{
    http::CurlTransport transport =
        with_context("Failed to create HTTP client", [] { return http::CurlTransport(); });
    const std::vector<std::string> bodies =
        notification_bodies(discord, facts, std::chrono::system_clock::now());
    for (const std::string& url : discord.webhooks) {
        if (url.empty()) {
            continue;
        }
        for (const std::string& body : bodies) {
            post(transport, url, body);
        }
    }
}

std::vector<std::string> notification_bodies(const DiscordConfig& discord,
                                             const ReleaseFacts& facts,
                                             std::chrono::system_clock::time_point now)
{
    return {payload_json(release_message(discord, facts, now))};
}

}  // namespace trovela
