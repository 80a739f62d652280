// Planning an upload: the flavor's artifacts of the current version and their names.
#include "upload/upload_command.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "upload/artifacts.hpp"
#include "version/project_type.hpp"
#include "version/version_files.hpp"

namespace trovela {

std::vector<std::string> find_flavor_artifacts(const FlavorConfig& flavor_config,
                                               const std::string& flavor, const Version& version,
                                               bool verbose)
{
    // Discovery is keyed by the flavor and the version's three-number text, so only artifacts of
    // that version are found.
    std::vector<std::string> candidates =
        discover_artifacts(flavor_config.output_paths, flavor, semver_text(version));
    if (verbose) {
        // Verbose lines go to standard error, which leaves standard output for the result lines.
        console::err_line("[verbose] Found {} files to upload:", candidates.size());
        for (const std::string& path : candidates) {
            console::err_line("[verbose]   - {}", terminal_safe_line(path));
        }
    }
    return candidates;
}

UploadPlan plan_upload(const Config& config, const std::string& flavor, bool verbose)
{
    // The flavor is looked up first, so an unknown flavor throws before the version file is read.
    const FlavorConfig& flavor_config = configured_flavor(config, flavor);
    UploadPlan plan;
    // The file is chosen by the project's type: Cargo.toml for the cargo types, pubspec.yaml for
    // every other type.
    plan.version = read_builtin_version(config.project.type);
    const std::vector<std::string> candidates =
        find_flavor_artifacts(flavor_config, flavor, plan.version, verbose);
    // Throwing here is what keeps `plan.mappings` non-empty for every route that follows.
    if (candidates.empty()) {
        throw Error("No files found matching the configured patterns");
    }
    plan.mappings = build_upload_mappings(config, flavor, plan.version, candidates);
    if (verbose) {
        console::err_line("[verbose] Upload mappings:");
        for (const UploadMapping& mapping : plan.mappings) {
            console::err_line("[verbose]   {} -> {}", terminal_safe_line(mapping.local_path),
                              terminal_safe_line(mapping.remote_name));
        }
    }
    return plan;
}

bool uses_release_server(const Config& config, bool force_sftp)
{
    // Forcing SFTP overrides a configured `stowline` section; without that section, SFTP is used
    // either way.
    return config.stowline.has_value() && !force_sftp;
}

}  // namespace trovela
