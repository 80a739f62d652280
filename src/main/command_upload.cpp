// `trovela upload -f FLAVOR`: the flavor's artifacts to the release server or over SFTP.
#include "main/commands.hpp"
#include "stowline/stowline_route.hpp"
#include "upload/failed_uploads.hpp"
#include "upload/sftp_route.hpp"
#include "upload/upload_command.hpp"
#include "upload/upload_report.hpp"

namespace trovela {

namespace {

// Every file is tried and reported; a failed one then fails the command.
template <typename Result>
void finish_upload(const std::vector<Result>& results, bool verbose)
{
    report_upload_results(results, verbose);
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
                      verbose);
        return;
    }
    finish_upload(upload_over_sftp(config, plan.mappings, verbosity), verbose);
}

}  // namespace trovela
