// The release-server route's dry run.
#include "stowline/server_upload_preview.hpp"

#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "stowline/artifact_labels.hpp"
#include "stowline/stowline_client.hpp"

namespace trovela {

std::vector<UploadResult> preview_server_upload(const Config& config,
                                                const std::vector<UploadMapping>& mappings,
                                                const Version& version,
                                                const std::optional<std::string>& channel)
{
    const StowlineConfig& stowline = *config.stowline;
    console::out_line("{} Uploading to Stowline...", console::arrow());
    // Built for its checks alone (an empty API key fails here as in a real upload).
    const StowlineClient client(stowline, stowline_bundle_id(config.project));
    const std::string effective_channel = channel.value_or(stowline.channel);
    std::vector<UploadResult> results;
    for (const UploadMapping& mapping : mappings) {
        UploadResult& result = results.emplace_back();
        result.local_path = mapping.local_path;
        result.remote_path = mapping.remote_name;
        result.architecture = server_architecture(mapping.local_path);
        result.success = true;
        console::out_line(
            "  {} Would upload {} as {} (platform {}, architecture {}, channel {}, version {})",
            console::bullet(), terminal_safe_line(mapping.local_path),
            console::value(terminal_safe_line(mapping.remote_name)),
            terminal_safe_line(server_platform(mapping.local_path, stowline.platform)),
            result.architecture, terminal_safe_line(effective_channel), version_text(version));
    }
    return results;
}

}  // namespace trovela
