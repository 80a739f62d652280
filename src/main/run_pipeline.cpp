// The release pipeline and its bump, build and notify steps.
#include "main/run_pipeline.hpp"

#include <fmt/format.h>

#include <chrono>

#include "build/runner.hpp"
#include "core/terminal/console.hpp"
#include "discord/notification.hpp"
#include "discord/notify.hpp"
#include "main/dry_run.hpp"
#include "main/release_outputs.hpp"
#include "main/release_recorder.hpp"
#include "main/resume.hpp"
#include "upload/failed_uploads.hpp"
#include "version/bump.hpp"
#include "version/project_type.hpp"
#include "version/version_files.hpp"

namespace trovela {

namespace {

Version bump_step(const Config& config, const RunRequest& request)
{
    // The version is read back from the version file after the optional bump, so with --no-bump
    // the current version is released as found.
    if (!request.no_bump) {
        run_bump(effective_bump_type(request.bump_type, config.project.type), config, false);
    }
    return read_builtin_version(config.project.type);
}

// Bump, build, upload, notify, with the journal written after each.
void release_steps(const Config& config, const RunRequest& request)
{
    ReleaseRecorder recorder(config, request);
    recorder.run_steps([&] {
        const Version version = bump_step(config, request);
        // Comes after the bump, so the journal holds the version actually released and whether
        // this run bumped it.
        recorder.begin(version, !request.no_bump);
        if (!request.no_build) {
            run_build(config, request.flavor);
            recorder.build_finished();
        }
        std::vector<UploadResult> results;
        // When the upload step is skipped, results stay empty, and the outputs and notification
        // report no files.
        if (!request.no_upload && (config.upload || config.stowline)) {
            const std::vector<std::string> found = find_upload_artifacts(config, request, version);
            recorder.artifacts_found(found);
            results = upload_found_artifacts(
                config, request, version, found,
                [&](const UploadResult& result) { recorder.file_uploaded(result); });
        }
        ReleaseOutputs outputs(
            {config.project.name, request.flavor, version_text(version), results},
            request.results_file, GithubOutputs::yes);
        if (notifies(config, request)) {
            notify_step(config, request, version, results, recorder);
            recorder.notified(results);
            outputs.mark_notified();
        }
        // The failed files were announced with the others; the release is still incomplete.
        outputs.publish();
        // Throws when a file failed, so completed is never recorded and --resume can finish the
        // release.
        check_every_artifact_uploaded(results);
        recorder.completed();
    });
}

}  // namespace

// A discord section with an empty webhook list counts as no notification.
bool notifies(const Config& config, const RunRequest& request)
{
    return !request.no_notify && config.discord && !config.discord->webhooks.empty();
}

void notify_step(const Config& config, const RunRequest& request, const Version& version,
                 const std::vector<UploadResult>& results, ReleaseRecorder& recorder)
{
    const ReleaseFacts facts = release_facts(config, request.flavor, version, results);

    console::out_line("{} Sending notification...", console::arrow());
    // The recorder is given a digest of the notification content built from the config and facts,
    // and returns the posts to make.
    send_release_notification(
        *config.discord, facts,
        recorder.notification_posts(notification_digest(*config.discord, facts)));
    // Runs only after sending returns; when sending throws, the commit is not remembered.
    remember_notified_commit(config);
    console::out_line("  {} Notification sent!", console::check());
}

void run_pipeline(const Config& config, const RunRequest& request)
{
    // A steady clock keeps the elapsed time unaffected by wall-clock changes.
    const auto start = std::chrono::steady_clock::now();
    console::out_line("");
    console::out_line("{}", console::banner(fmt::format("trovela • {} • {}", config.project.name,
                                                        request.flavor)));
    console::out_line("");
    // A dry run takes precedence over --resume and returns before the completion line is printed.
    if (request.dry_run) {
        run_dry_pipeline(config, request);
        return;
    }

    if (request.resume) {
        resume_steps(config, request);
    } else {
        release_steps(config, request);
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    console::out_line("");
    console::out_line("{} Pipeline completed in {:.1f}s", console::check_bold(), elapsed.count());
}

}  // namespace trovela
