// The upload command's SFTP route: from the configuration to the transfer.
#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"
#include "delivery/verbosity.hpp"
#include "upload/sftp_upload.hpp"

namespace trovela {

// The transfer settings from the `upload` section and the project's download base URL.
SftpSettings sftp_settings_from(const Config& config, bool verbose);

// Sends `mappings` over SFTP: prints "→ Uploading via SFTP...", unless `verbosity` is quiet
// the settings (never the password itself; the key file only when it is full) and the
// transfer's verbose lines, and returns one result per mapping (each also told to
// `file_done`, when given, as soon as its file is done). Throws "No upload configuration
// found (neither Stowline nor SFTP configured)" without an `upload` section, and the transfer's
// errors.
std::vector<UploadResult> upload_over_sftp(const Config& config,
                                           const std::vector<UploadMapping>& mappings,
                                           Verbosity verbosity,
                                           const ProgressFactory& progress = terminal_progress(),
                                           const UploadResultCallback& file_done = {});

// `text` as a double-quoted string with backslash escapes, as the verbose settings show
// a path: "C:\\keys\\id" for C:\keys\id.
std::string quoted_for_display(std::string_view text);

}  // namespace trovela
