// The handlers of the table that reach a server or a repository (see network_commands.hpp).
#include "main/network_commands.hpp"

#include "core/terminal/console.hpp"
#include "main/commands.hpp"
#include "main/connection_checks.hpp"
#include "main/dry_run.hpp"
#include "stowline/version_sync.hpp"
#include "version/bump.hpp"

namespace trovela {

// Gathers the upload's options first. A dry run loads the configuration in its dry-run form and
// only previews; otherwise the real configuration is loaded and the upload runs.
void run_upload_handler(const Invocation& in)
{
    const UploadCommand upload{in.options.text("flavor"), in.options.optional_text("channel"),
                               in.options.optional_text("changelog"), in.options.flag("sftp"),
                               in.options.optional_text("results-file")};
    // starts_dry_run is asked before any configuration is loaded, so the dry-run path never calls
    // load_config.
    if (in.starts_dry_run()) {
        preview_upload_command(in.load_config_for_dry_run(), upload, in.verbose());
        return;
    }
    run_upload_command(in.load_config(), upload, in.verbose());
}

void run_notify_handler(const Invocation& in)
{
    const NotifyCommand notify{in.options.text("flavor"), in.options.optional_text("results")};
    if (in.starts_dry_run()) {
        preview_notify_command(in.load_config_for_dry_run(), notify);
        return;
    }
    run_notify_command(in.load_config(), notify);
}

void run_sync_handler(const Invocation& in)
{
    // Unlike the other handlers, sync has no separate preview: the dry-run flag travels inside the
    // SyncRequest. --no-bump is inverted into its "bump" field.
    const bool dry_run = in.starts_dry_run();
    const Config config = dry_run ? in.load_config_for_dry_run() : in.load_config();
    sync_version(config, SyncRequest{in.options.optional_text("channel"),
                                     !in.options.flag("no-bump"), in.verbose(), dry_run});
}

void run_bump_with_commit_handler(const Invocation& in)
{
    if (in.starts_dry_run()) {
        (void)preview_bump(in.options.text("type"), in.load_config_for_dry_run(), true);
        return;
    }
    run_bump(in.options.text("type"), in.load_config(), true);
}

void run_validate_with_connect_handler(const Invocation& in)
{
    const Config config = in.load_config();
    // The offline checks run first. A blank line separates them from the logins to every
    // configured destination.
    run_validate_command(config);
    console::out_line("");
    check_destinations(config, configured_destinations(config));
}

}  // namespace trovela
