// The webhook connection check.
#include "discord/webhook_check.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/net/http_client.hpp"
#include "core/net/redact.hpp"
#include "core/text/terminal_safe.hpp"
#include "delivery/upload_result.hpp"
#include "discord/webhook_reply.hpp"

namespace trovela {

namespace {

constexpr int kUnauthorized = 401;
constexpr int kNotFound = 404;
constexpr std::chrono::milliseconds kCheckTimeout = std::chrono::seconds(30);
// The description is a few hundred bytes.
constexpr std::size_t kMaxDescriptionSize = std::size_t{1} << 20;

// The URL Discord describes the webhook at: a "/slack" or "/github" ending only takes posts
// in those services' formats, so it is left out of the GET.
std::string description_url(const std::string& url)
{
    const size_t query = url.find_first_of("?#");
    const std::string_view path = std::string_view(url).substr(0, query);
    for (const std::string_view ending : {"/slack", "/github"}) {
        if (path.ends_with(ending)) {
            return std::string(path.substr(0, path.size() - ending.size())) +
                   (query == std::string::npos ? std::string() : url.substr(query));
        }
    }
    return url;
}

}  // namespace

ConnectionCheck check_webhook(const std::string& url)
{
    const std::string shown_url = mask_webhook_url(url);
    ConnectionCheck check;
    check.destination = terminal_safe_line("Discord webhook " + shown_url);
    try {
        http::CurlTransport transport;
        http::Request request = http::get_request(description_url(url));
        request.shown_url = shown_url;
        request.redact = webhook_secrets(url);
        request.timeout = kCheckTimeout;
        request.max_body_size = kMaxDescriptionSize;
        const http::Response response =
            with_context(fmt::format("Failed to reach Discord webhook {}", shown_url),
                         [&] { return transport.send(request); });
        if (response.is_success()) {
            check.detail = "the webhook exists";
            return check;
        }
        // webhook_failure words every status from 300 up, with Discord's own message.
        const std::string failure =
            webhook_failure(response, url).value_or("HTTP status " + response.status_text());
        check.problem = response.status == kUnauthorized || response.status == kNotFound
                            ? "The webhook is gone: " + failure
                            : failure;
    } catch (const Error& error) {
        check.problem = terminal_safe_line(result_error_text(error));
    }
    return check;
}

}  // namespace trovela
