// The SFTP route's dry run.
#include "upload/sftp_upload_preview.hpp"

#include "core/error.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"
#include "upload/remote_name_collisions.hpp"
#include "upload/sftp_paths.hpp"

namespace trovela {

// The remote path and link are built with the same helpers as a real upload, so the preview shows
// what the upload would produce.
std::vector<UploadResult> preview_sftp_upload(const Config& config,
                                              const std::vector<UploadMapping>& mappings)
{
    // This check runs before anything is printed, and every later read of
    // `config.upload->remote_dir` depends on it.
    if (!config.upload) {
        throw Error("No upload configuration found (neither Stowline nor SFTP configured)");
    }
    console::out_line("{} Uploading via SFTP...", console::arrow());
    // Collisions are checked before the loop, so a duplicate remote name throws before any "Would
    // upload" line appears.
    check_distinct_remote_names(mappings);
    std::vector<UploadResult> results;
    for (const UploadMapping& mapping : mappings) {
        UploadResult& result = results.emplace_back();
        result.local_path = mapping.local_path;
        result.remote_path = sftp_remote_path(config.upload->remote_dir, mapping.remote_name);
        result.download_url =
            sftp_download_url(config.project.download_base_url, mapping.remote_name);
        result.architecture = sftp_result_architecture(mapping.local_path);
        // Every result is marked successful because nothing is sent and nothing can fail.
        result.success = true;
        console::out_line(
            "  {} Would upload {} as {}{}", console::bullet(),
            terminal_safe_line(result.local_path),
            console::value(terminal_safe_line(result.remote_path)),
            result.download_url ? " → " + terminal_safe_line(*result.download_url) : std::string());
    }
    return results;
}

}  // namespace trovela
