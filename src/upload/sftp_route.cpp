// The SFTP route of the upload command.
#include "upload/sftp_route.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/terminal/console.hpp"

namespace trovela {

std::string quoted_for_display(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                // The cast matters where char is signed: a byte such as 0xc3 would otherwise be
                // negative and count as below 0x20.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    // The doubled braces are fmt's escapes for literal braces around the hex
                    // digits.
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// config.upload is dereferenced without a check, so it must hold a value. upload_over_sftp checks
// this before calling.
SftpSettings sftp_settings_from(const Config& config, bool verbose)
{
    const UploadConfig& upload = *config.upload;
    SftpSettings settings;
    settings.host = upload.host;
    settings.port = upload.port;
    settings.username = upload.username;
    settings.remote_dir = upload.remote_dir;
    settings.password = upload.password;
    settings.private_key = upload.private_key;
    settings.download_base_url = config.project.download_base_url;
    settings.verbose = verbose;
    return settings;
}

std::vector<UploadResult> upload_over_sftp(const Config& config,
                                           const std::vector<UploadMapping>& mappings,
                                           Verbosity verbosity, const ProgressFactory& progress,
                                           const UploadResultCallback& file_done)
{
    const bool verbose = is_verbose(verbosity);
    if (!config.upload) {
        throw Error("No upload configuration found (neither Stowline nor SFTP configured)");
    }
    console::out_line("{} Uploading via SFTP...", console::arrow());
    const UploadConfig& upload = *config.upload;
    if (verbose) {
        console::err_line("[verbose] SFTP config:");
        console::err_line("[verbose]   host: {}", upload.host);
        console::err_line("[verbose]   port: {}", upload.port);
        console::err_line("[verbose]   username: {}", upload.username);
        console::err_line("[verbose]   remote_dir: {}", upload.remote_dir);
        // Only whether a password is set is printed, never its text.
        console::err_line("[verbose]   password set: {}", upload.password.has_value());
        // The key path appears only at full verbosity. It is quoted so that spaces and control
        // characters in it stay visible.
        if (verbosity == Verbosity::full) {
            console::err_line("[verbose]   private_key: {}",
                              upload.private_key
                                  ? "Some(" + quoted_for_display(*upload.private_key) + ")"
                                  : std::string("None"));
        }
    }
    // The verbose flag travels in the settings, so the transfer prints its own verbose lines. The
    // empty braces pass default SftpLimits.
    return upload_via_sftp(sftp_settings_from(config, verbose), mappings, progress, {}, file_done);
}

}  // namespace trovela
