// Reading a webhook's reply: the status, the Location of a redirect, Discord's error message.
#include "discord/webhook_reply.hpp"

#include <fmt/format.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "core/net/redact.hpp"
#include "core/text/terminal_safe.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

// `text` from the server as a failure may quote it: without the webhook's secrets, without
// control characters, and at most 300 characters long ("…" marking a cut).
std::string quoted(std::string_view text, const std::vector<std::string>& secrets)
{
    const std::string safe = terminal_safe_line(redact_secrets(text, secrets));
    const std::string_view kept = utf8_prefix_characters(safe, kQuotedDiscordMessageLength);
    if (kept.size() == safe.size()) {
        return safe;
    }
    return std::string(utf8_prefix_characters(kept, kQuotedDiscordMessageLength - 1)) + "…";
}

// Discord's error reply: {"message": "Invalid Webhook Token", "code": 50027}.
std::optional<std::string> discord_message(const std::string& body,
                                           const std::vector<std::string>& secrets)
{
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto message = reply.find("message");
    if (message == reply.end() || !message->is_string() ||
        message->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    std::string text = quoted(message->get_ref<const std::string&>(), secrets);
    if (const auto code = reply.find("code"); code != reply.end() && code->is_number_integer()) {
        text += fmt::format(" (code {})", code->get<long long>());
    }
    return text;
}

}  // namespace

std::optional<std::string> webhook_failure(const http::Response& response, std::string_view url)
{
    const int status = response.status;
    if (status < 300 || status > 599) {
        return std::nullopt;
    }
    const std::vector<std::string> secrets = webhook_secrets(url);
    std::string cause =
        fmt::format("HTTP status {} from {}", response.status_text(), mask_webhook_url(url));
    if (status >= 300 && status <= 399) {
        if (const auto location = response.header("Location")) {
            cause +=
                fmt::format(", redirecting to {}", quoted(mask_webhook_url(*location), secrets));
        }
        cause += " (redirects are not followed)";
    } else if (status >= 400 && status <= 499) {
        if (const auto message = discord_message(response.text, secrets)) {
            cause += ": " + *message;
        }
    }
    return cause;
}

}  // namespace trovela
