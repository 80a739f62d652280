// `trovela upload -f FLAVOR`: the flavor's artifacts to the release server or over SFTP.
#include "core/console.hpp"
#include "core/error.hpp"
#include "main/commands.hpp"
#include "upload/sftp_route.hpp"
#include "upload/upload_command.hpp"
#include "upload/upload_report.hpp"

namespace trovela {

namespace {

// The release-server route: its client and the chunked upload live in src/stowline.
std::vector<ServerUploadResult> upload_to_release_server(const Config&, const UploadPlan&,
                                                         const UploadCommand&, bool)
{
    throw Error("Uploading to Stowline is not available in this version of trovela yet");
}

}  // namespace

void run_upload_command(const Config& config, const UploadCommand& command, bool verbose)
{
    const UploadPlan plan = plan_upload(config, command.flavor, verbose);
    if (uses_release_server(config, command.sftp)) {
        report_upload_results(upload_to_release_server(config, plan, command, verbose), verbose);
        return;
    }
    report_upload_results(upload_over_sftp(config, plan.mappings, verbose), verbose);
}

}  // namespace trovela
