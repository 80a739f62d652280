// The start of a release, before its banner.
#include "main/release_start.hpp"

#include "config/loader.hpp"
#include "core/files/file.hpp"
#include "main/connection_checks.hpp"
#include "main/dry_run.hpp"

namespace trovela {

Config load_release_config(const Invocation& invocation, const OptionValues& options)
{
    // The dry-run notice is printed before loading, so it comes ahead of any output from the load.
    const bool dry_run = options.flag("dry-run");
    if (dry_run) {
        announce_dry_run();
    }
    // A dry run or a checked run defers the local file's upkeep; check_before_release does it once
    // the checks pass.
    const bool postpone = dry_run || options.flag("check");
    return invocation.load_config(postpone ? LocalFileUpkeep::later : LocalFileUpkeep::now);
}

void check_before_release(const Invocation& invocation, const OptionValues& options,
                          const Config& config, const RunRequest& request)
{
    if (!options.flag("check")) {
        return;
    }
    check_destinations(config, run_destinations(config, request));
    // Reached only after check_destinations returned; a dry run never does the upkeep.
    if (!request.dry_run) {
        keep_local_config_ignored(path_from_utf8(invocation.config_path()));
    }
}

}  // namespace trovela
