// Version sync from the release server.
#include "stowline/version_sync.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "stowline/stowline_client.hpp"
#include "stowline/stowline_records.hpp"
#include "version/version_files.hpp"
#include "version/version_store.hpp"

namespace trovela {

namespace {

using console::Stream;

// An HTTP 404 from the latest-version query means the server has no release for this channel.
constexpr int kNotFound = 404;

// The server's answer: its latest release, or nothing when it has none for this channel.
std::optional<LatestVersionResponse> fetch_latest(StowlineClient& client,
                                                  const std::string& channel)
{
    const std::string url = client.latest_version_url(channel);
    if (client.verbose()) {
        console::err_line("[verbose] GET {}", client.shown_url(url));
    }
    const http::Response response = client.get(url, "Failed to fetch latest version");
    // Checked before the success test, so a missing channel reads as "no release" rather than as
    // an API error.
    if (response.status == kNotFound) {
        return std::nullopt;
    }
    if (!response.is_success()) {
        // Any other non-success status becomes an Error built from the client's description of the
        // response.
        throw Error(client.describe_failure("API error", response));
    }
    // The server's way to say "no release yet" in a successful answer.
    if (response.text.find("\"message\":") != std::string::npos &&
        response.text.find("No releases") != std::string::npos) {
        return std::nullopt;
    }
    // A reply that fails strict parsing is rethrown under this context message.
    return with_context("Failed to parse latest version response",
                        [&] { return parse_latest_version_response(response.text); });
}

// Raises only the build number of `version`, through apply_bump.
Version build_bump(const Version& version)
{
    return apply_bump(version, BumpType::Build, false);
}

void print_change(std::string_view what, const Version& from, const Version& to)
{
    console::out_line("  {} {}: {} → {}", console::check_bold(), what,
                      console::dimmed(version_text(from)), console::bold_yellow(version_text(to)));
}

// Writes `to` and reports the change as `what`; a dry run lists the files instead.
void change_version(const VersionStore& store, const SyncRequest& request, std::string_view what,
                    const Version& from, const Version& to)
{
    // A real run writes first and then prints the change.
    if (!request.dry_run) {
        store.write(to);
        print_change(what, from, to);
        return;
    }
    // A dry run only asks which files a write would touch; nothing is written.
    const std::vector<PlannedEdit> edits = store.plan_write(to);
    // Any label other than "Synced" is worded as "bumped".
    const std::string done = what == "Synced" ? "synced" : "bumped";
    console::out_line("  {} Would be {}: {} → {}", console::bullet(), done,
                      console::dimmed(version_text(from)), console::bold_yellow(version_text(to)));
    for (const PlannedEdit& edit : edits) {
        // File paths are passed through terminal_safe_line before printing.
        console::out_line("  {} Would rewrite: {}", console::bullet(),
                          terminal_safe_line(edit.path));
    }
}

}  // namespace

bool remote_is_ahead(const Version& local, const Version& remote)
{
    // A build counts only when the remote has one. Remote 1.2.3+4 is ahead of local 1.2.3 (no
    // build) and of 1.2.3+3, but not of 1.2.3+5.
    const bool build_ahead = remote.build && (!local.build || *local.build < *remote.build);
    // Components are compared independently, not in order: local 2.0.0+9 against remote 1.5.0+3 is
    // true through minor 0 < 5.
    return build_ahead || local.major < remote.major || local.minor < remote.minor ||
           local.patch < remote.patch;
}

void sync_version(const Config& config, const SyncRequest& request, const TypeFolders& folders)
{
    // Checked before any output or network access.
    if (!config.stowline) {
        throw Error("Stowline not configured. Add 'stowline' section to trovela.yaml");
    }
    const std::string bundle_id = stowline_bundle_id(config.project);
    const std::string channel = request.channel.value_or(config.stowline->channel);

    console::out_line("{} Fetching latest version from Stowline...", console::arrow());
    if (request.verbose) {
        console::err_line("[verbose] bundle_id: {}", bundle_id);
        console::err_line("[verbose] channel: {}", channel);
    }
    StowlineClient client(*config.stowline, bundle_id);
    client.set_verbose(request.verbose);
    const std::optional<LatestVersionResponse> latest = fetch_latest(client, channel);

    // The store is built only after the fetch succeeded, so a network or parse failure leaves the
    // project untouched.
    const VersionStore store(config.project.type,
                             try_load_project_type(config.project.type, folders));

    // With no remote release, the only possible change is a build bump of the local version.
    if (!latest) {
        console::out_line("  {} No remote releases found", console::warning_sign());
        if (request.bump) {
            const Version local = store.read();
            change_version(store, request, "Bumped", local, build_bump(local));
        }
        return;
    }

    // The remote version is rebuilt from its parts as text, e.g. "1.4.0" and build 7 give
    // "1.4.0+7".
    const Version remote = parse_version(fmt::format("{}+{}", latest->version, latest->build));
    const Version local = store.read();
    console::out_line("  {} Remote: {} ({})", console::plain_arrow(),
                      console::value(version_text(remote)),
                      console::dimmed(terminal_safe_line(latest->channel)));
    console::out_line("  {} Local:  {}", console::plain_arrow(),
                      console::dimmed(version_text(local)));

    if (remote_is_ahead(local, remote)) {
        // The remote version replaces the local one. With bumping on, 1.4.0+7 becomes 1.4.0 with
        // its build raised.
        change_version(store, request, "Synced", local, request.bump ? build_bump(remote) : remote);
    } else if (!request.bump) {
        console::out_line("  {} Local version is up to date", console::check_bold());
    } else {
        // The local version is current, but a bump was requested, so its own build is raised.
        change_version(store, request, "Bumped", local, build_bump(local));
    }
}

void sync_version(const Config& config, const SyncRequest& request)
{
    // Uses the default type folders to find the project type's definition.
    sync_version(config, request, default_type_folders());
}

}  // namespace trovela
