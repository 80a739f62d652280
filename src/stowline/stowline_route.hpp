// The upload command's release-server route: from the configuration to the chunked upload.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "delivery/upload_mapping.hpp"
#include "delivery/upload_result.hpp"
#include "delivery/verbosity.hpp"
#include "stowline/chunked_upload.hpp"
#include "version/version.hpp"

namespace trovela {

// Prints "→ Uploading to Stowline...", unless `verbosity` is quiet the settings (never the API
// key; the chunk size only when it is full) and the requests and answers, builds the client
// from the `stowline` section and uploads each mapping. `channel` overrides the configured
// channel. Returns one result per mapping; throws only when the client cannot be built (an
// empty API key, say). The configuration must have a `stowline` section.
std::vector<ServerUploadResult> upload_to_stowline(
    const Config& config, const std::vector<UploadMapping>& mappings, const Version& version,
    const std::optional<std::string>& channel, const std::optional<std::string>& changelog,
    Verbosity verbosity, const ChunkedUploadOptions& options = {});

}  // namespace trovela
