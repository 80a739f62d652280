// `trovela run -f FLAVOR` and the flavor shortcut: a whole release in one go.
#include "main/commands.hpp"
#include "main/release_start.hpp"
#include "main/run_pipeline.hpp"

namespace trovela {

RunRequest pipeline_request(std::string flavor, const OptionValues& options, bool verbose)
{
    RunRequest request;
    request.flavor = std::move(flavor);
    request.bump_type = options.text("bump-type");
    request.channel = options.optional_text("channel");
    request.no_bump = options.flag("no-bump");
    request.no_build = options.flag("no-build");
    request.no_upload = options.flag("no-upload");
    request.no_notify = options.flag("no-notify");
    request.sftp = options.flag("sftp");
    request.verbose = verbose;
    request.dry_run = options.flag("dry-run");
    return request;
}

void run_run_command(const Invocation& invocation)
{
    RunRequest request = pipeline_request(invocation.options.text("flavor"), invocation.options,
                                          invocation.verbose());
    request.changelog = invocation.options.optional_text("changelog");
    const Config config = load_release_config(invocation, invocation.options);
    check_before_release(invocation, invocation.options, config, request);
    run_pipeline(config, request);
}

}  // namespace trovela
