// The upload step up to the choice of method: flavor, version, artifacts and their names.
#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"
#include "delivery/upload_mapping.hpp"
#include "version/version.hpp"

namespace trovela {

struct UploadPlan {
    Version version;                      // read from the project's built-in version file
    std::vector<UploadMapping> mappings;  // never empty
};

// Looks up `flavor`, reads the current version from the built-in version file of the
// project's type, discovers the flavor's artifacts of that version and names them, with
// the verbose lines of each step. Throws "Flavor '{}' not found in config", the version
// reader's errors, "Invalid glob pattern: {}" and "No files found matching the configured
// patterns".
UploadPlan plan_upload(const Config& config, const std::string& flavor, bool verbose);

// The artifacts of `flavor_config` (named `flavor`) for `version`, each listed in verbose
// mode. Throws "Invalid glob pattern: {}".
std::vector<std::string> find_flavor_artifacts(const FlavorConfig& flavor_config,
                                               const std::string& flavor, const Version& version,
                                               bool verbose);

// True when the release server takes the upload: a `stowline` section exists and SFTP is
// not forced.
bool uses_release_server(const Config& config, bool force_sftp);

}  // namespace trovela
