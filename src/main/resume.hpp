// `--resume`: finishing the last release of a flavor from its journal, and the plan of what
// that would do, which a dry run prints instead of acting on it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "delivery/release_journal.hpp"
#include "main/run_pipeline.hpp"
#include "version/version.hpp"

namespace trovela {

struct ResumePlan {
    std::filesystem::path journal_file;
    ReleaseJournal journal;
    Version version;  // as the version file shows it, the same as the journal's
    bool build = false;
    std::string build_reason;              // why the build runs again
    std::vector<std::string> to_upload;    // artifacts without a successful result
    std::vector<std::string> unknown_yet;  // empty, or "the artifacts of the new build"
    bool notify = false;
};

// Reads the journal of `request.flavor` and decides what finishing it takes. Changes
// nothing. Throws Error when there is nothing to resume (no journal, or the release
// completed), when the journal cannot be read, was written by another trovela or for
// another project or flavor (each naming the file), or when the version file no longer
// shows the journal's version (naming both).
ResumePlan plan_resume(const Config& config, const RunRequest& request);

// The plan as lines for standard output, in the pipeline's style: what was done before and
// what remains.
std::vector<std::string> resume_plan_lines(const Config& config, const ResumePlan& plan);

// The request the release was started with, for the steps that remain: its step options and
// channel, with the verbose flag and resume command of `request`.
RunRequest resumed_request(const RunRequest& request, const ReleaseJournal& journal);

// Throws when `request` carries a step option: a resume takes those the release was
// started with.
void check_resume_options(const RunRequest& request);

// Finishes the release (after `check_resume_options`): prints the plan, then builds again only when
// needed, uploads only the artifacts without a successful result, and notifies once with every
// result unless a complete notification already went out. Marks the journal completed.
void resume_steps(const Config& config, const RunRequest& request);

}  // namespace trovela
