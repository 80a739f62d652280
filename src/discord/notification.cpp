// Posting the announcement: every webhook in turn, stopping at the first failure.
#include "discord/notification.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/files/sha256.hpp"
#include "core/net/http_client.hpp"
#include "core/net/redact.hpp"
#include "core/terminal/console.hpp"
#include "discord/message_limits.hpp"
#include "discord/rate_limit.hpp"
#include "discord/webhook_reply.hpp"

namespace trovela {

namespace {

// Discord answers a post with no body, or with the message echoed back (a few KiB), or with
// a short JSON error; anything near this size is not Discord.
constexpr std::size_t kWebhookMaxReplySize = std::size_t{1} << 20;
constexpr int kTooManyRequests = 429;

void post(http::HttpTransport& transport, const std::string& url, const std::string& body)
{
    const std::string shown_url = mask_webhook_url(url);
    http::Request request = http::json_post_request(url, body);
    request.shown_url = shown_url;
    request.redact = webhook_secrets(url);
    request.max_body_size = kWebhookMaxReplySize;
    for (unsigned attempt = 1;; ++attempt) {
        const http::Response response =
            with_context(fmt::format("Failed to send Discord webhook to {}", shown_url),
                         [&] { return transport.send(request); });
        if (response.status == kTooManyRequests && attempt < kMaxWebhookAttempts) {
            // A wait Discord names beyond the limit, or not as a number, is not waited out:
            // the answer then fails like any other error status.
            if (const auto wait = webhook_retry_wait(response)) {
                console::err_line("⏳ Discord rate limited, waiting {} before retry ({}/{})",
                                  wait_text(*wait), attempt, kMaxWebhookAttempts);
                std::this_thread::sleep_for(*wait);
                continue;
            }
        }
        if (std::optional<std::string> failure = webhook_failure(response, url)) {
            throw Error("Discord webhook returned error status", std::move(*failure));
        }
        return;
    }
}

}  // namespace

std::vector<std::string> notification_bodies(const DiscordConfig& discord,
                                             const ReleaseFacts& facts,
                                             std::chrono::system_clock::time_point now)
{
    std::vector<std::string> bodies;
    for (const WebhookPayload& message :
         split_to_discord_limits(release_message(discord, facts, now), facts.results.size())) {
        bodies.push_back(payload_json(message));
    }
    return bodies;
}

std::string notification_digest(const DiscordConfig& discord, const ReleaseFacts& facts)
{
    Sha256 digest;
    for (const std::string& body :
         notification_bodies(discord, facts, std::chrono::system_clock::time_point{})) {
        digest.update(body);
        digest.update(std::string_view("\0", 1));
    }
    return digest.hex_digest();
}

void send_release_notification(const DiscordConfig& discord, const ReleaseFacts& facts,
                               const PostRecord& record)
{
    http::CurlTransport transport =
        with_context("Failed to create HTTP client", [] { return http::CurlTransport(); });
    const std::vector<std::string> bodies =
        notification_bodies(discord, facts, std::chrono::system_clock::now());
    for (const std::string& url : discord.webhooks) {
        if (url.empty()) {
            continue;
        }
        for (std::size_t index = 0; index < bodies.size(); ++index) {
            if (record.posted_before && record.posted_before(url, index)) {
                continue;
            }
            post(transport, url, bodies[index]);
            if (record.posted) {
                record.posted(url, index);
            }
        }
    }
}

}  // namespace trovela
