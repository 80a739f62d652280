// The release-server route's dry run: how each artifact would be filed, nothing sent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "delivery/upload_mapping.hpp"
#include "delivery/upload_result.hpp"
#include "version/version.hpp"

namespace trovela {

// Prints "→ Uploading to Stowline..." and per mapping the local file, its remote name and
// the labels the server would file it under (platform, architecture, channel, version).
// Returns the results a successful upload would give; their download URLs stay unknown, as
// only the server hands them out. Throws what `upload_to_stowline` throws before its first
// request (an empty API key). Sends nothing. The configuration must have a `stowline`
// section; `channel` overrides the configured one.
std::vector<UploadResult> preview_server_upload(const Config& config,
                                                const std::vector<UploadMapping>& mappings,
                                                const Version& version,
                                                const std::optional<std::string>& channel);

}  // namespace trovela
