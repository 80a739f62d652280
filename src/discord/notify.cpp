// The notify command and the pieces of the notification step it shares with `run`.
#include "discord/notify.hpp"

#include "core/error.hpp"
#include "core/terminal/console.hpp"
#include "delivery/upload_result.hpp"
#include "discord/commit_history.hpp"
#include "discord/notification.hpp"
#include "version/project_type.hpp"
#include "version/version_files.hpp"

namespace trovela {

std::optional<std::vector<std::string>> commits_to_announce(const Config& config)
{
    if (!config.discord || !config.discord->include_commits || !config.git) {
        return std::nullopt;
    }
    try {
        return recent_commit_summaries(config.git->build_cache);
    } catch (const Error&) {
        return std::nullopt;
    }
}

void remember_notified_commit(const Config& config)
{
    if (!config.git || !config.git->enabled) {
        return;
    }
    try {
        record_notified_head(config.git->build_cache);
    } catch (const Error&) {
        // Outside a repository there is nothing to record; otherwise the record only saves
        // listing the same commits again next time.
    }
}

void run_notify(const Config& config, const std::string& flavor,
                const std::optional<std::string>& results_json)
{
    if (!config.discord) {
        throw Error("No Discord configuration found");
    }
    ReleaseFacts facts;
    facts.project_name = config.project.name;
    facts.version = read_builtin_version(config.project.type);
    facts.flavor = flavor;
    if (results_json) {
        facts.results = parse_upload_results(*results_json);
    }
    facts.commits = commits_to_announce(config);

    console::out_line("{} Sending Discord notification...", console::arrow());
    send_release_notification(*config.discord, facts);
    remember_notified_commit(config);
    console::out_line("  {} Notification sent!", console::check_bold());
}

}  // namespace trovela
