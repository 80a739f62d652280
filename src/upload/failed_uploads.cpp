// The error that ends an upload with failed artifacts.
#include "upload/failed_uploads.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/error.hpp"

namespace trovela {

namespace {

// Works for any result type with a `success` member. An empty list, or one with no failures,
// returns without throwing.
template <typename Result>
void check_all(const std::vector<Result>& results)
{
    const auto failed = std::count_if(results.begin(), results.end(),
                                      [](const Result& result) { return !result.success; });
    if (failed > 0) {
        // Two failures out of five give "Failed to upload 2 of 5 artifacts"; "artifact" is used
        // only when the total is one.
        throw Error(fmt::format("Failed to upload {} of {} {}", failed, results.size(),
                                results.size() == 1 ? "artifact" : "artifacts"));
    }
}

}  // namespace

void check_every_artifact_uploaded(const std::vector<UploadResult>& results)
{
    check_all(results);
}

void check_every_artifact_uploaded(const std::vector<ServerUploadResult>& results)
{
    check_all(results);
}

}  // namespace trovela
