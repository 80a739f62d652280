// Finishing a release that failed half-way, from its journal.
#include "main/resume.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "build/runner.hpp"
#include "core/error.hpp"
#include "core/terminal/console.hpp"
#include "main/command_table.hpp"
#include "main/release_outputs.hpp"
#include "main/release_recorder.hpp"
#include "upload/failed_uploads.hpp"
#include "version/version_files.hpp"

namespace trovela {

namespace {

// Loads the flavor's journal and refuses it unless this run can finish it. The checks run in a
// fixed order: missing journal, other program version, other project or flavor, already completed.
// So a completed journal written by another trovela reports the version mismatch, not completion.
ReleaseJournal checked_journal(const std::filesystem::path& file, const std::string& flavor)
{
    const std::optional<ReleaseJournal> read = read_journal(file);
    if (!read) {
        throw Error(
            fmt::format("Nothing to resume: no release of flavor '{}' was started in "
                        "this project",
                        flavor));
    }
    const ReleaseJournal& journal = *read;
    // Only the exact program version that wrote the journal may finish it; any difference, newer
    // or older, is refused.
    if (journal.program_version != kProgramVersion) {
        throw Error(
            fmt::format("The release journal {} was written by trovela {}; this is "
                        "trovela {}, which does not finish it",
                        file.string(), journal.program_version, kProgramVersion));
    }
    // Both the project path and the flavor must match. The message names the journal's own flavor
    // and project, not the requested ones.
    if (journal.project != release_project_path() || journal.flavor != flavor) {
        throw Error(
            fmt::format("The release journal {} belongs to another release (flavor "
                        "'{}' of {})",
                        file.string(), journal.flavor, journal.project));
    }
    // A completed journal is still read but never resumed; the message quotes the version that was
    // released.
    if (journal.completed) {
        throw Error(
            fmt::format("Nothing to resume: the last release of flavor '{}' ({}) "
                        "completed",
                        flavor, journal.version));
    }
    return journal;
}

// Why the recorded build cannot be used as it is, or nothing when every artifact still has
// its recorded size and digest.
std::optional<std::string> stale_build_reason(const ReleaseJournal& journal)
{
    // An unfinished build always asks for a rebuild, whatever artifacts the journal lists.
    if (!journal.built) {
        return std::string("the build did not finish");
    }
    // Each artifact is described afresh and compared with its recorded size and SHA-256. The first
    // mismatch or unreadable file gives the reason, and later artifacts are not checked. A
    // finished build with no recorded artifacts gives nothing.
    for (const JournalArtifact& artifact : journal.artifacts) {
        JournalArtifact now;
        try {
            now = describe_artifact(artifact.path);
        } catch (const Error& error) {
            return fmt::format("{} cannot be read ({})", artifact.path, error.message());
        }
        if (now.size != artifact.size || now.sha256 != artifact.sha256) {
            return fmt::format("{} changed since the build", artifact.path);
        }
    }
    return std::nullopt;
}

// A path counts as delivered when any recorded result for that exact path string succeeded. Failed
// attempts for the same path do not cancel a success.
bool delivered(const ReleaseJournal& journal, const std::string& path)
{
    return std::any_of(journal.uploads.begin(), journal.uploads.end(),
                       [&](const UploadResult& r) { return r.local_path == path && r.success; });
}

// Keeps the journal's artifact order; an artifact listed twice appears twice when undelivered.
std::vector<std::string> undelivered(const ReleaseJournal& journal)
{
    std::vector<std::string> paths;
    for (const JournalArtifact& artifact : journal.artifacts) {
        if (!delivered(journal, artifact.path)) {
            paths.push_back(artifact.path);
        }
    }
    return paths;
}

// The upload step runs only when it is not skipped and the config has an upload or stowline
// section. This is the same test release_steps writes inline.
bool uploads_at_all(const Config& config, const RunRequest& request)
{
    return !request.no_upload && (config.upload || config.stowline);
}

}  // namespace

// Starting from a copy of `request` keeps flavor, verbose, resume_command and results_file, then
// every step option is replaced by the journal's. Example: a release started with --no-upload has
// journal.request.upload false, so resumed.no_upload is true and the resume skips uploads too.
RunRequest resumed_request(const RunRequest& request, const ReleaseJournal& journal)
{
    RunRequest resumed = request;
    resumed.no_bump = true;
    resumed.no_build = !journal.request.build;
    resumed.no_upload = !journal.request.upload;
    resumed.no_notify = !journal.request.notify;
    resumed.sftp = journal.request.sftp;
    resumed.channel = journal.request.channel;
    resumed.changelog = journal.request.changelog;
    return resumed;
}

ResumePlan plan_resume(const Config& config, const RunRequest& request)
{
    ResumePlan plan;
    // The file is located by flavor alone; checked_journal then confirms project and flavor.
    plan.journal_file = release_journal_file(request.flavor);
    plan.journal = checked_journal(plan.journal_file, request.flavor);
    // The version file is compared with the journal as text. Example: a journal for "1.4.0" while
    // the file now shows "1.4.1" is refused, with a hint to restore "1.4.0".
    plan.version = read_builtin_version(config.project.type);
    if (version_text(plan.version) != plan.journal.version) {
        throw Error(
            fmt::format("Cannot resume the release of {}: the version file shows {} now",
                        plan.journal.version, version_text(plan.version)),
            fmt::format("The release journal {} was written for {}; put the version "
                        "back to {} to finish that release, or start a new one",
                        plan.journal_file.string(), plan.journal.version, plan.journal.version));
    }
    const RunRequest resumed = resumed_request(request, plan.journal);
    // Staleness is checked only when the first run had a build step. A release started with
    // --no-build never rebuilds, even if its artifacts changed.
    if (!resumed.no_build) {
        if (const auto reason = stale_build_reason(plan.journal)) {
            plan.build = true;
            plan.build_reason = *reason;
        }
    }
    if (uploads_at_all(config, resumed)) {
        // After a new build, or when the first run never came to its files, the files are
        // found again once the build is done.
        if (plan.build || plan.journal.artifacts.empty()) {
            plan.unknown_yet.emplace_back("the artifacts found after the build");
        } else {
            // Exactly the recorded artifacts without a successful result. This is empty when every
            // file went through, and then nothing is uploaded.
            plan.to_upload = undelivered(plan.journal);
        }
    }
    // Notifies only if the step is enabled and the journal does not record a notification with
    // every result.
    plan.notify = notifies(config, resumed) && !plan.journal.notified_complete;
    return plan;
}

std::vector<std::string> resume_plan_lines(const Config& config, const ResumePlan& plan)
{
    const ReleaseJournal& journal = plan.journal;
    // An empty request is enough here: resumed_request takes every step option from the journal,
    // and those options alone decide which lines appear.
    const RunRequest resumed = resumed_request(RunRequest{}, journal);
    std::vector<std::string> lines;
    lines.push_back(fmt::format("{} Resuming the release of {}", console::arrow(),
                                console::value(journal.version)));
    // The version line is always a check mark because a resume never bumps; journal.bumped only
    // tells whether the first run did.
    lines.push_back(
        fmt::format("  {} Version {} {}", console::check(), journal.version,
                    journal.bumped ? "bumped before, not bumped again" : "as found, not bumped"));
    if (!resumed.no_build) {
        lines.push_back(
            plan.build ? fmt::format("  {} Build again: {}", console::bullet(), plan.build_reason)
                       : fmt::format("  {} Build finished before; {} unchanged", console::check(),
                                     journal.artifacts.size() == 1
                                         ? std::string("1 artifact")
                                         : fmt::format("{} artifacts", journal.artifacts.size())));
    }
    if (uploads_at_all(config, resumed)) {
        for (const JournalArtifact& artifact : journal.artifacts) {
            // Earlier deliveries are listed only when no rebuild is planned; after a rebuild the
            // placeholder from unknown_yet stands for the uploads.
            if (delivered(journal, artifact.path) && !plan.build) {
                lines.push_back(
                    fmt::format("  {} Uploaded before: {}", console::check(), artifact.path));
            }
        }
        // plan_resume fills either to_upload or unknown_yet, never both. So this section shows
        // either named files or the single placeholder line.
        for (const std::string& path : plan.to_upload) {
            lines.push_back(fmt::format("  {} Upload: {}", console::bullet(), path));
        }
        for (const std::string& what : plan.unknown_yet) {
            lines.push_back(fmt::format("  {} Upload: {}", console::bullet(), what));
        }
    }
    if (notifies(config, resumed)) {
        lines.push_back(plan.notify ? fmt::format("  {} Notify with every file", console::bullet())
                                    : fmt::format("  {} Notification with every file sent before",
                                                  console::check()));
    }
    return lines;
}

void check_resume_options(const RunRequest& request)
{
    // Step, route, channel and changelog options are refused rather than merged, because
    // resumed_request would overwrite them without notice. bump_type is not checked; it has no
    // effect since bumping is forced off.
    if (request.no_bump || request.no_build || request.no_upload || request.no_notify ||
        request.sftp || request.channel || request.changelog) {
        throw Error("--resume finishes the release with the options it was started with",
                    "Leave out --no-bump, --no-build, --no-upload, --no-notify, --sftp, "
                    "--channel and --changelog");
    }
}

void resume_steps(const Config& config, const RunRequest& request)
{
    // Runs before the journal is read, so a bad option is reported even when there is nothing to
    // resume.
    check_resume_options(request);
    // Not const because its journal is moved into the recorder below. After that move, only
    // recorder.journal() holds the journal state.
    ResumePlan plan = plan_resume(config, request);
    const RunRequest resumed = resumed_request(request, plan.journal);
    for (const std::string& line : resume_plan_lines(config, plan)) {
        console::out_line("{}", line);
    }
    // The recorder continues the journal file and content of the failed run, so each step records
    // into the same journal.
    ReleaseRecorder recorder(config, resumed, plan.journal_file, std::move(plan.journal));
    recorder.run_steps([&] {
        if (plan.build) {
            run_build(config, resumed.flavor);
            recorder.build_finished();
        }
        if (uploads_at_all(config, resumed)) {
            std::vector<std::string> found = plan.to_upload;
            // When the artifacts were unknown, they are found now and recorded. The list is then
            // recomputed from the recorder's journal, so files it already holds as delivered are
            // skipped.
            if (!plan.unknown_yet.empty()) {
                found = find_upload_artifacts(config, resumed, plan.version);
                recorder.artifacts_found(found);
                found = undelivered(recorder.journal());
            }
            upload_found_artifacts(
                config, resumed, plan.version, found,
                [&](const UploadResult& result) { recorder.file_uploaded(result); });
        }
        // The return value of upload_found_artifacts is not kept: each result reached the recorder
        // through the callback. The outputs and the notification use the recorder's results.
        const std::vector<UploadResult> results = recorder.results();
        ReleaseOutputs outputs(
            {config.project.name, resumed.flavor, version_text(plan.version), results},
            request.results_file, GithubOutputs::yes);
        if (plan.notify) {
            notify_step(config, resumed, plan.version, results, recorder);
            recorder.notified(results);
            outputs.mark_notified();
        }
        // Published before the upload check, so the record exists even when the run then fails on
        // missing uploads. completed is reached only when every artifact succeeded, which leaves
        // the journal resumable otherwise.
        outputs.publish();
        check_every_artifact_uploaded(results);
        recorder.completed();
    });
}

}  // namespace trovela
