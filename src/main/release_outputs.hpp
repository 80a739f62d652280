// Where a release leaves its record for whatever runs next: the results file that
// --results-file names and, for the pipeline, the GitHub Actions step outputs.
#pragma once

#include <optional>
#include <string>

#include "delivery/release_record.hpp"

namespace trovela {

enum class GithubOutputs { yes, no };

// Created once the upload step is over; publishes the record when the command ends, also
// when a later step (the notification, the final check of the uploads) fails, so a CI job
// learns what was uploaded either way. Nothing it writes can fail the command: a file that
// cannot be written is a warning.
class ReleaseOutputs {
public:
    ReleaseOutputs(ReleaseRecord record, std::optional<std::string> results_file,
                   GithubOutputs github);
    ReleaseOutputs(const ReleaseOutputs&) = delete;
    ReleaseOutputs& operator=(const ReleaseOutputs&) = delete;
    // Publishes, unless publish() did.
    ~ReleaseOutputs();

    void mark_notified() { m_record.notified = true; }
    // Writes the results file and the step outputs now; later calls do nothing.
    void publish();

private:
    ReleaseRecord m_record;
    std::optional<std::string> m_results_file;
    GithubOutputs m_github;
    bool m_published = false;
};

}  // namespace trovela
