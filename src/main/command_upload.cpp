// `trovela upload -f FLAVOR`: the flavor's artifacts to the release server or over SFTP.
#include "delivery/release_record.hpp"
#include "main/commands.hpp"
#include "stowline/stowline_route.hpp"
#include "upload/failed_uploads.hpp"
#include "upload/sftp_route.hpp"
#include "upload/upload_command.hpp"
#include "upload/upload_report.hpp"

namespace trovela {

namespace {

// The results in the form the results file holds.
const std::vector<UploadResult>& common_results(const std::vector<UploadResult>& results)
{
    return results;
}

std::vector<UploadResult> common_results(const std::vector<ServerUploadResult>& results)
{
    return to_upload_results(results);
}

// Every file is tried and reported; a failed one then fails the command, after the
// results file (when asked for) records them all.
template <typename Result>
void finish_upload(const std::vector<Result>& results, bool verbose, const Config& config,
                   const UploadCommand& command, const UploadPlan& plan)
{
    report_upload_results(results, verbose);
    if (command.results_file) {
        write_results_file(*command.results_file,
                           {config.project.name, command.flavor, version_text(plan.version),
                            common_results(results)});
    }
    check_every_artifact_uploaded(results);
}

}  // namespace

void run_upload_command(const Config& config, const UploadCommand& command, bool verbose)
{
    const UploadPlan plan = plan_upload(config, command.flavor, verbose);
    const Verbosity verbosity = verbose ? Verbosity::full : Verbosity::quiet;
    if (uses_release_server(config, command.sftp)) {
        finish_upload(upload_to_stowline(config, plan.mappings, plan.version, command.channel,
                                         command.changelog, verbosity),
                      verbose, config, command, plan);
        return;
    }
    finish_upload(upload_over_sftp(config, plan.mappings, verbosity), verbose, config, command,
                  plan);
}

}  // namespace trovela
