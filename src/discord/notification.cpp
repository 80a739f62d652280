// Posting the announcement: every webhook in turn, stopping at the first failure.
#include "discord/notification.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/http_client.hpp"
#include "core/redact.hpp"

namespace trovela {

namespace {

void post(http::HttpTransport& transport, const std::string& url, const std::string& body)
{
    const std::string shown_url = mask_webhook_url(url);
    http::Request request = http::json_post_request(url, body);
    request.redact = {std::string(webhook_token(url))};
    const http::Response response =
        with_context(fmt::format("Failed to send Discord webhook to {}", shown_url),
                     [&] { return transport.send(request); });
    if (response.status >= 400 && response.status <= 599) {
        throw Error("Discord webhook returned error status",
                    fmt::format("HTTP status {} from {}", response.status_text(), shown_url));
    }
}

}  // namespace

void send_release_notification(const DiscordConfig& discord, const ReleaseFacts& facts)
{
    http::CurlTransport transport =
        with_context("Failed to create HTTP client", [] { return http::CurlTransport(); });
    const std::string body =
        payload_json(release_message(discord, facts, std::chrono::system_clock::now()));
    for (const std::string& url : discord.webhooks) {
        if (!url.empty()) {
            post(transport, url, body);
        }
    }
}

}  // namespace trovela
