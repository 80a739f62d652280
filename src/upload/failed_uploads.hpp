// Ending an upload that left artifacts behind as a failure of the command.
#pragma once

#include <vector>

#include "delivery/upload_result.hpp"

namespace trovela {

// Throws "Failed to upload {failed} of {total} artifacts" ("artifact" for a total of one)
// when any result is a failure; each result has been reported on its own line before.
void check_every_artifact_uploaded(const std::vector<UploadResult>& results);
void check_every_artifact_uploaded(const std::vector<ServerUploadResult>& results);

}  // namespace trovela
