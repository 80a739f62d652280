// The notification's dry run: each body exactly as it would be posted, printed instead.
#include <fmt/format.h>

#include "core/error.hpp"
#include "core/net/redact.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "delivery/upload_result.hpp"
#include "discord/notification.hpp"
#include "discord/notify.hpp"
#include "version/version_files.hpp"

namespace trovela {

// Results are taken by value and moved into the facts. Commits come from commits_to_announce, so a
// git failure leaves them empty instead of throwing.
ReleaseFacts release_facts(const Config& config, const std::string& flavor, const Version& version,
                           std::vector<UploadResult> results)
{
    ReleaseFacts facts;
    facts.project_name = config.project.name;
    facts.version = version;
    facts.flavor = flavor;
    facts.results = std::move(results);
    facts.commits = commits_to_announce(config);
    return facts;
}

void preview_release_notification(const DiscordConfig& discord, const ReleaseFacts& facts)
{
    // The bodies come from the same notification_bodies call the real send uses, so they match
    // what would be posted apart from the time stamp.
    const std::vector<std::string> bodies =
        notification_bodies(discord, facts, std::chrono::system_clock::now());
    for (const std::string& url : discord.webhooks) {
        // Empty webhooks are skipped here just as send_release_notification skips them.
        if (url.empty()) {
            continue;
        }
        // The URL is masked, so the webhook token is not printed. The count picks "message" for
        // one body and "messages" otherwise.
        console::out_line("  {} Would post {} message{} to {}:", console::bullet(), bodies.size(),
                          bodies.size() == 1 ? "" : "s", terminal_safe_line(mask_webhook_url(url)));
        // The body goes out as it is, one line, so that a script can take it from the output.
        for (const std::string& body : bodies) {
            console::out_line("{}", body);
        }
    }
}

void preview_notify(const Config& config, const std::string& flavor,
                    const std::optional<std::string>& results_json)
{
    // Same check and message as run_notify, so the dry run fails where the real command would.
    if (!config.discord) {
        throw Error("No Discord configuration found");
    }
    std::vector<UploadResult> results;
    if (results_json) {
        // A malformed results text throws here, before anything is printed.
        results = parse_upload_results(*results_json);
    }
    const ReleaseFacts facts =
        release_facts(config, flavor, read_builtin_version(config.project.type), results);
    console::out_line("{} Sending Discord notification...", console::arrow());
    // Unlike run_notify, this prints no "Notification sent" line and never calls
    // remember_notified_commit, so the build cache stays as it was.
    preview_release_notification(*config.discord, facts);
}

}  // namespace trovela
