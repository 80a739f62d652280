// What one release produced, as the next step of a CI job reads it: the results file and
// the step outputs of GitHub Actions.
#pragma once

#include <string>
#include <vector>

#include "delivery/upload_result.hpp"

namespace trovela {

struct ReleaseRecord {
    std::string project;
    std::string flavor;
    std::string version;
    std::vector<UploadResult> results;
    bool notified = false;
};

// The record as one JSON object: `project`, `flavor`, `version`, `results` (the objects that
// `notify --results` reads) and `notified`, indented, with a closing line break.
std::string release_record_json(const ReleaseRecord& record);

// Writes the record to `path` atomically. A file that cannot be written is not a failure
// of the release, which already happened: it is reported as a warning on standard error
// ("Warning: Failed to write the results file {path}: {reason}").
void write_results_file(const std::string& path, const ReleaseRecord& record);

}  // namespace trovela
