// A failed build in the log of a GitHub Actions job: its output folded into a group that
// the log viewer opens on demand, and the failure as an error annotation of the job.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace trovela {

// True when the job runs under GitHub Actions (GITHUB_ACTIONS is "true").
bool in_github_actions();

// `text` as the data of a workflow command: "%", carriage returns and line feeds escaped,
// so that it stays one command.
std::string workflow_command_data(std::string_view text);

// Prints to standard error the output that `write_output` writes, between "::group::Build
// output" and "::endgroup::" (nothing when `has_output` is false), then "::error::" and
// `failure`. The build's own lines are printed with workflow commands switched off, so that
// none of them ends the group or changes the job.
void print_failed_build_for_github(bool has_output,
                                   const std::function<void(std::FILE*)>& write_output,
                                   std::string_view failure);

}  // namespace trovela
