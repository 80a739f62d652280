// A release as GitHub Actions passes it on: step outputs for the next steps and a summary
// for the run's page.
#pragma once

#include <string>
#include <string_view>

#include "delivery/release_record.hpp"

namespace trovela {

// The lines that set the step outputs `version` and `results` (the compact JSON array),
// in the format of the file that GITHUB_OUTPUT names. A value that holds a line break is
// written between delimiter lines, so that it cannot set another output.
std::string github_output_lines(const ReleaseRecord& record);

// A short Markdown summary: project, flavor, version and whether the release was announced,
// then one table row per artifact with its download link or its error. Text from outside
// (file names, server errors) is escaped so that it stays plain text in its cell.
std::string release_summary_markdown(const ReleaseRecord& record);

// Appends the step outputs to the file named by GITHUB_OUTPUT and the summary to the file
// named by GITHUB_STEP_SUMMARY, each when its variable is set. A file that cannot be
// written is reported as a warning on standard error and does not fail the release.
void publish_to_github_actions(const ReleaseRecord& record);

}  // namespace trovela
