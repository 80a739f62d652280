// `sync`: take the newest release the server knows for this app and channel into the
// project's version files, optionally raising the build number afterwards.
#pragma once

#include <optional>
#include <string>

#include "config/config.hpp"
#include "version/project_type.hpp"
#include "version/version.hpp"

namespace trovela {

struct SyncRequest {
    std::optional<std::string> channel;  // else the configured channel
    bool bump = true;                    // raise the build number after syncing
    bool verbose = false;
    // Only show what would change: the query is still made (it changes nothing), no file is
    // written.
    bool dry_run = false;
};

// True when the server's release is ahead of the local version: it has a build number and
// the local one has none or a smaller one, or the local major, minor or patch number is
// smaller than the server's. Each component counts on its own (local 2.0.0+9 is behind
// remote 1.5.0+3, because of the minor number).
bool remote_is_ahead(const Version& local, const Version& remote);

// Asks the server for the latest release, compares, writes the new version through the
// project type's definition when one loads from `folders` (else the built-in version file),
// and prints the outcome. Files are written only after everything was read. Throws Error.
void sync_version(const Config& config, const SyncRequest& request, const TypeFolders& folders);
void sync_version(const Config& config, const SyncRequest& request);

}  // namespace trovela
