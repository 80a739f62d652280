// The upload command's and the pipeline's dry runs.
#include "main/dry_run.hpp"

#include "build/runner.hpp"
#include "core/terminal/console.hpp"
#include "discord/notification.hpp"
#include "discord/notify.hpp"
#include "main/resume.hpp"
#include "stowline/server_upload_preview.hpp"
#include "upload/artifacts.hpp"
#include "upload/sftp_upload_preview.hpp"
#include "upload/upload_command.hpp"
#include "version/bump.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// The version the pipeline reads again after the bump: the built-in file as the bump would
// leave it. A Cargo.toml holds no build number.
Version version_after_bump(const BumpPlan& plan, const std::string& type_name)
{
    // Compares each planned edit's path with the built-in version file using `fs::equivalent`, so
    // different spellings of the same file still match. The error_code overload makes a missing
    // file compare as unequal instead of throwing.
    const std::string file(builtin_version_file(type_name));
    for (const PlannedEdit& edit : plan.edits) {
        std::error_code error;
        if (fs::equivalent(edit.path, file, error)) {
            Version version = plan.new_version;
            // For the cargo kind the build number is dropped, matching what the pipeline would
            // read back from Cargo.toml.
            if (builtin_version_kind(type_name) == "cargo") {
                version.build.reset();
            }
            return version;
        }
    }
    // When no edit touches the built-in file, the bump leaves it unchanged, so the current file is
    // read.
    return read_builtin_version(type_name);
}

Version planned_version(const Config& config, const RunRequest& request)
{
    // Without a bump, the version is the one on disk now.
    if (request.no_bump) {
        return read_builtin_version(config.project.type);
    }
    const BumpPlan plan =
        preview_bump(effective_bump_type(request.bump_type, config.project.type), config, false);
    return version_after_bump(plan, config.project.type);
}

std::vector<UploadResult> planned_upload(const Config& config, const RunRequest& request,
                                         const Version& version)
{
    const FlavorConfig& flavor = configured_flavor(config, request.flavor);
    const std::vector<std::string> found =
        find_flavor_artifacts(flavor, request.flavor, version, request.verbose);
    const bool built_first = !request.no_build;
    // With no files found, the step returns no results, so a following notification preview lists
    // no uploads. The message depends on whether a build would run first.
    if (found.empty()) {
        if (built_first) {
            console::out_line("  {} No files yet: they would be built first", console::info());
        } else {
            console::out_line("  {} No files found", console::warning_sign());
        }
        return {};
    }
    const std::vector<UploadMapping> mappings =
        build_upload_mappings(config, request.flavor, version, found);
    std::vector<UploadResult> results;
    // The route is chosen as in a real upload. On the SFTP route without an upload section,
    // nothing is previewed.
    if (!uses_release_server(config, request.sftp)) {
        if (!config.upload) {
            return {};
        }
        results = preview_sftp_upload(config, mappings);
    } else {
        results = preview_server_upload(config, mappings, version, request.channel);
    }
    // The files shown are the current ones; a build first would replace them.
    if (built_first) {
        console::out_line("  {} These files exist now; the build would make them again",
                          console::info());
    }
    return results;
}

// The steps of a new release, each planned and shown.
void preview_release_steps(const Config& config, const RunRequest& request)
{
    const Version version = planned_version(config, request);
    if (!request.no_build) {
        preview_build(config, request.flavor);
    }
    std::vector<UploadResult> results;
    // Upload planning needs either an SFTP or a release-server section; otherwise the results stay
    // empty.
    if (!request.no_upload && (config.upload || config.stowline)) {
        results = planned_upload(config, request, version);
    }
    // The upload results are moved into the release facts, so the notification preview shows the
    // same links the upload preview produced.
    if (!request.no_notify && config.discord && !config.discord->webhooks.empty()) {
        console::out_line("{} Sending notification...", console::arrow());
        preview_release_notification(
            *config.discord, release_facts(config, request.flavor, version, std::move(results)));
    }
}

// What `--resume` would do: the plan it prints before acting, read from the journal. The
// journal is only read: a dry run keeps none.
void preview_resume(const Config& config, const RunRequest& request)
{
    // The resume options are checked before the journal is read, so an invalid combination fails
    // before any plan is printed.
    check_resume_options(request);
    for (const std::string& line : resume_plan_lines(config, plan_resume(config, request))) {
        console::out_line("{}", line);
    }
}

}  // namespace

void preview_upload_command(const Config& config, const UploadCommand& command, bool verbose)
{
    const UploadPlan plan = plan_upload(config, command.flavor, verbose);
    // The returned results are dropped; what counts is the printed preview and any error it throws
    // before sending.
    if (uses_release_server(config, command.sftp)) {
        (void)preview_server_upload(config, plan.mappings, plan.version, command.channel);
    } else {
        (void)preview_sftp_upload(config, plan.mappings);
    }
}

void run_dry_pipeline(const Config& config, const RunRequest& request)
{
    // A resume preview replaces the whole release-step preview; the two are never both shown.
    if (request.resume) {
        preview_resume(config, request);
    } else {
        preview_release_steps(config, request);
    }
    // A blank line separates the steps from the final summary line.
    console::out_line("");
    console::out_line("{} Dry run completed: nothing was changed", console::check_bold());
}

}  // namespace trovela
