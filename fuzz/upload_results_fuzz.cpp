// The upload results JSON that `notify --results` reads. Results that are read must come
// back unchanged through the JSON form the upload writes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.hpp"
#include "delivery/upload_result.hpp"

using namespace trovela;

namespace {

bool same(const UploadResult& a, const UploadResult& b)
{
    return a.local_path == b.local_path && a.remote_path == b.remote_path &&
           a.download_url == b.download_url && a.architecture == b.architecture &&
           a.success == b.success && a.error == b.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<UploadResult> results;
    try {
        results = parse_upload_results(text);
    } catch (const Error&) {
        return 0;
    }
    const std::vector<UploadResult> again = parse_upload_results(results_json(results));
    if (again.size() != results.size()) {
        std::abort();
    }
    for (size_t i = 0; i < results.size(); ++i) {
        if (!same(results[i], again[i])) {
            std::abort();
        }
    }
    return 0;
}
