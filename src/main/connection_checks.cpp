// Reaching each destination of a release without writing there.
#include "main/connection_checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/error.hpp"
#include "core/terminal/console.hpp"
#include "discord/webhook_check.hpp"
#include "stowline/server_login_check.hpp"
#include "upload/sftp_login_check.hpp"
#include "upload/sftp_route.hpp"
#include "upload/upload_command.hpp"

namespace trovela {

namespace {

// A set problem prints a cross with the reason; otherwise a check mark with the dimmed detail.
void print_check(const ConnectionCheck& check)
{
    if (check.problem) {
        console::out_line("  {} {}: {}", console::cross(), check.destination, *check.problem);
    } else {
        console::out_line("  {} {}: {}", console::check(), check.destination,
                          console::dimmed(check.detail));
    }
}

}  // namespace

// The channel stays empty, so a release-server check uses the configured release channel.
DestinationScope configured_destinations(const Config& config)
{
    DestinationScope scope;
    scope.sftp = config.upload.has_value();
    scope.release_server = config.stowline.has_value();
    scope.webhooks = config.discord.has_value();
    return scope;
}

DestinationScope run_destinations(const Config& config, const RunRequest& request)
{
    DestinationScope scope;
    // With uploads off, neither upload route is checked. SFTP is checked only when the release
    // server is not the route, so at most one of the two is set.
    if (!request.no_upload) {
        scope.release_server = uses_release_server(config, request.sftp);
        scope.sftp = !scope.release_server && config.upload.has_value();
    }
    scope.webhooks = !request.no_notify && config.discord.has_value();
    scope.channel = request.channel;
    return scope;
}

void check_destinations(const Config& config, const DestinationScope& scope)
{
    console::out_line("{} Checking connections...", console::arrow());
    std::vector<ConnectionCheck> checks;
    // Each result is printed as soon as its check returns and is kept for the failure count.
    const auto run = [&](ConnectionCheck check) {
        print_check(check);
        checks.push_back(std::move(check));
    };
    // Each check needs both its scope flag and its configuration section, so a scope built by hand
    // cannot reach an unconfigured destination.
    if (scope.sftp && config.upload) {
        run(check_sftp_login(sftp_settings_from(config, false)));
    }
    if (scope.release_server && config.stowline) {
        run(check_release_server(config, scope.channel));
    }
    if (scope.webhooks && config.discord) {
        for (const std::string& url : config.discord->webhooks) {
            // Empty webhook URLs are skipped and do not count as destinations.
            if (!url.empty()) {
                run(check_webhook(url));
            }
        }
    }
    // Reaching nothing is not an error: the note is printed and the function returns normally.
    if (checks.empty()) {
        console::out_line("  {} No destination to reach", console::info());
        return;
    }
    // For example, one failure among three checks throws "Failed to reach 1 of 3 destinations",
    // after all three lines have been printed.
    const auto failed = static_cast<size_t>(std::count_if(
        checks.begin(), checks.end(), [](const ConnectionCheck& c) { return c.problem; }));
    if (failed > 0) {
        throw Error(fmt::format("Failed to reach {} of {} destinations", failed, checks.size()));
    }
}

}  // namespace trovela
