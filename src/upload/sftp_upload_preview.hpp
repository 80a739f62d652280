// The SFTP route's dry run: where each artifact would land and its link, nothing sent.
#pragma once

#include <vector>

#include "config/config.hpp"
#include "delivery/upload_mapping.hpp"
#include "delivery/upload_result.hpp"

namespace trovela {

// Prints "→ Uploading via SFTP..." and per mapping the local file, the remote path and the
// download URL (when a base URL is configured). Returns the results a successful upload
// would give. Throws what `upload_over_sftp` throws before connecting: no `upload` section,
// colliding remote names. Connects to nothing.
std::vector<UploadResult> preview_sftp_upload(const Config& config,
                                              const std::vector<UploadMapping>& mappings);

}  // namespace trovela
