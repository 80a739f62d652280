// The release-server connection check.
#include "stowline/server_login_check.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/net/redact.hpp"
#include "core/text/terminal_safe.hpp"
#include "delivery/upload_result.hpp"
#include "stowline/stowline_client.hpp"
#include "stowline/stowline_records.hpp"

namespace trovela {

namespace {

constexpr int kUnauthorized = 401;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;

// A check needs no five-minute patience: a server that cannot answer this small query in
// half a minute is not ready for a release.
constexpr std::chrono::milliseconds kCheckTimeout = std::chrono::seconds(30);

std::string latest_text(const http::Response& response)
{
    try {
        const LatestVersionResponse latest = parse_latest_version_response(response.text);
        return terminal_safe_line(
            fmt::format("latest version {}+{} ({})", latest.version, latest.build, latest.channel));
    } catch (const Error&) {
        return "answered " + response.status_text();
    }
}

}  // namespace

ConnectionCheck check_release_server(const Config& config,
                                     const std::optional<std::string>& channel)
{
    const StowlineConfig& stowline = *config.stowline;
    const std::string bundle_id = stowline_bundle_id(config.project);
    const std::string effective_channel = channel.value_or(stowline.channel);
    ConnectionCheck check;
    check.destination = terminal_safe_line(fmt::format("Stowline {} ({}, channel {})",
                                                       mask_url_credentials(stowline.api_url),
                                                       bundle_id, effective_channel));
    try {
        StowlineClient client(stowline, bundle_id);
        client.set_request_timeout(kCheckTimeout);
        const http::Response response = client.get(client.latest_version_url(effective_channel),
                                                   "Failed to fetch latest version");
        if (response.status == kUnauthorized || response.status == kForbidden) {
            check.problem =
                terminal_safe_line(client.describe_failure("The API key was refused", response));
        } else if (response.status == kNotFound) {
            check.detail = "no version yet";
        } else if (response.is_success()) {
            check.detail = latest_text(response);
        } else {
            check.problem = terminal_safe_line(client.describe_failure("API error", response));
        }
    } catch (const Error& error) {
        check.problem = terminal_safe_line(result_error_text(error));
    }
    return check;
}

}  // namespace trovela
