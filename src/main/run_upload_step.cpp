// The pipeline's upload step: more forgiving than the upload command, and quieter.
#include "core/terminal/console.hpp"
#include "main/run_pipeline.hpp"
#include "stowline/stowline_route.hpp"
#include "upload/artifacts.hpp"
#include "upload/sftp_route.hpp"
#include "upload/upload_command.hpp"
#include "upload/upload_report.hpp"

namespace trovela {

std::vector<std::string> find_upload_artifacts(const Config& config, const RunRequest& request,
                                               const Version& version)
{
    // Resolved first, so an unconfigured flavor fails here when the build was skipped. Finding
    // nothing is only a warning, and the empty list is returned.
    const FlavorConfig& flavor = configured_flavor(config, request.flavor);
    std::vector<std::string> found =
        find_flavor_artifacts(flavor, request.flavor, version, request.verbose);
    if (found.empty()) {
        console::out_line("  {} No files found", console::warning_sign());
    }
    return found;
}

std::vector<UploadResult> upload_found_artifacts(const Config& config, const RunRequest& request,
                                                 const Version& version,
                                                 const std::vector<std::string>& found,
                                                 const UploadResultCallback& file_done)
{
    // Empty input returns before any mapping or route check, so nothing is reported.
    if (found.empty()) {
        return {};
    }
    const std::vector<UploadMapping> mappings =
        build_upload_mappings(config, request.flavor, version, found);

    const Verbosity verbosity = request.verbose ? Verbosity::brief : Verbosity::quiet;
    std::vector<UploadResult> results;
    // When the release server is not used, a missing upload section skips the step silently with
    // no results.
    if (!uses_release_server(config, request.sftp)) {
        if (!config.upload) {
            return {};
        }
        results = upload_over_sftp(config, mappings, verbosity, terminal_progress(), file_done);
    } else {
        // The server route reports ServerUploadResult, so the callback is wrapped only when given,
        // converting each result to UploadResult. Capturing file_done by reference holds because
        // upload_to_stowline returns before this function does.
        ChunkedUploadOptions options;
        if (file_done) {
            options.file_done = [&](const ServerUploadResult& result) {
                file_done(to_upload_result(result));
            };
        }
        results = to_upload_results(upload_to_stowline(config, mappings, version, request.channel,
                                                       request.changelog, verbosity, options));
    }
    report_upload_results(results, false);
    return results;
}

std::vector<UploadResult> run_upload_step(const Config& config, const RunRequest& request,
                                          const Version& version)
{
    // Both halves back to back, with no per-file callback.
    return upload_found_artifacts(config, request, version,
                                  find_upload_artifacts(config, request, version));
}

}  // namespace trovela
