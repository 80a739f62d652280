// Sending one file over an open SFTP channel.
#pragma once

#include "upload/sftp_connection.hpp"
#include "upload/sftp_upload.hpp"

namespace trovela {

// Sends `mapping` to its remote path below `settings.remote_dir`: written under a temporary
// name beside it, then renamed into place (replacing an older file of that name). Any
// failure is recorded in the result, and the temporary file is removed when possible. A
// failure of the connection itself is recorded in `connection.lost`.
UploadResult send_file(SftpConnection& connection, const UploadMapping& mapping,
                       const SftpSettings& settings, const ProgressFactory& progress,
                       const SftpLimits& limits);

}  // namespace trovela
