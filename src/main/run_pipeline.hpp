// The release pipeline: bump, build, upload, notify, each of which can be skipped, with the
// version and the upload results carried from step to step.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "delivery/upload_result.hpp"
#include "version/version.hpp"

namespace trovela {

// The inputs of one run: the options of `run` (the flavor shortcut has no changelog) and the
// verbose flag.
struct RunRequest {
    std::string flavor;
    std::string bump_type;
    std::optional<std::string> channel;
    std::optional<std::string> changelog;
    bool no_bump = false;
    bool no_build = false;
    bool no_upload = false;
    bool no_notify = false;
    bool sftp = false;
    bool verbose = false;
    // Where the release record goes once the upload step is over (--results-file).
    std::optional<std::string> results_file;
    // Show each step instead of doing it (dry_run.hpp).
    bool dry_run = false;
    // Finish the last release of the flavor instead of starting one (the step options are
    // then those the release was started with).
    bool resume = false;
    // The command line that finishes this release, as a failed release shows it.
    std::string resume_command;
};

// Runs the steps in order and prints the banner, each step's lines and the completion line.
// The first error ends the run (nothing done before is undone). A file that fails to upload
// does not end it: the other files are still sent and the notification lists every result,
// but then the run fails with "Failed to upload {} of {} artifacts" instead of completing.
// The flavor is not checked beforehand: a flavor that is not configured fails in
// the build step, or in the upload step when the build is skipped.
void run_pipeline(const Config& config, const RunRequest& request);

// The upload step: discovers the flavor's artifacts of `version`, sends them to the release
// server (or over SFTP when forced or when there is no `stowline` section) and prints a line
// per file. Nothing found is a warning; no upload section for the chosen route skips the
// step. Returns one result per file.
std::vector<UploadResult> run_upload_step(const Config& config, const RunRequest& request,
                                          const Version& version);
// The upload step in two halves: the artifacts it would send (listed in verbose mode, "No
// files found" warned about), then sending them (nothing when `found` is empty), each
// result also told to `file_done`, when given, as soon as its file is done.
std::vector<std::string> find_upload_artifacts(const Config& config, const RunRequest& request,
                                               const Version& version);
std::vector<UploadResult> upload_found_artifacts(const Config& config, const RunRequest& request,
                                                 const Version& version,
                                                 const std::vector<std::string>& found,
                                                 const UploadResultCallback& file_done = {});

// Whether the notify step runs: not skipped, and a `discord` section with webhooks.
bool notifies(const Config& config, const RunRequest& request);
class ReleaseRecorder;

// The notify step: announces `version` with `results` and records the notified commit;
// `recorder` keeps each post in the journal and skips those that arrived before.
void notify_step(const Config& config, const RunRequest& request, const Version& version,
                 const std::vector<UploadResult>& results, ReleaseRecorder& recorder);

}  // namespace trovela
