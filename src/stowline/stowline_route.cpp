// The release-server route of the upload command.
#include "stowline/stowline_route.hpp"

#include "core/net/redact.hpp"
#include "core/terminal/console.hpp"
#include "stowline/stowline_client.hpp"

namespace trovela {

std::vector<ServerUploadResult> upload_to_stowline(
    const Config& config, const std::vector<UploadMapping>& mappings, const Version& version,
    const std::optional<std::string>& channel, const std::optional<std::string>& changelog,
    Verbosity verbosity, const ChunkedUploadOptions& options)
{
    const bool verbose = is_verbose(verbosity);
    // The optional section is dereferenced without a check, so the caller must have confirmed it
    // exists.
    const StowlineConfig& stowline = *config.stowline;
    console::out_line("{} Uploading to Stowline...", console::arrow());
    const std::string bundle_id = stowline_bundle_id(config.project);
    if (verbose) {
        console::err_line("[verbose] Stowline config:");
        // The URL is printed with any embedded credentials masked.
        console::err_line("[verbose]   api_url: {}", mask_url_credentials(stowline.api_url));
        console::err_line("[verbose]   bundle_id: {}", bundle_id);
        // Shows the channel actually used: the override when given, else the configured one.
        console::err_line("[verbose]   channel: {}", channel.value_or(stowline.channel));
        if (verbosity == Verbosity::full) {
            console::err_line("[verbose]   chunk_size: {} bytes", stowline.chunk_size);
        }
    }
    StowlineClient client(stowline, bundle_id);
    // The client's verbose flag controls the logging of each request and answer during the upload.
    client.set_verbose(verbose);
    // Returns whatever the chunked upload reports, one result per mapping.
    return upload_artifacts_to_server(client, mappings, version, channel, changelog, options);
}

}  // namespace trovela
