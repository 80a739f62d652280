// Sending one file over an open SFTP channel.
#pragma once

#include "upload/sftp_connection.hpp"
#include "upload/sftp_second_connection.hpp"
#include "upload/sftp_upload.hpp"

namespace trovela {

// Sends `mapping` to its remote path below `settings.remote_dir`: written under a temporary
// name beside it, then renamed into place (replacing an older file of that name). Any
// failure is recorded in the result, and the temporary file is removed when possible. A
// failure of the connection itself is recorded in `connection.lost`. A file of at least
// `limits.split_from` bytes is sent half by `connection` and half by `second` (when given
// and it could connect), both into the one temporary file; a failure of either fails the
// file, and so does a change of its size meanwhile.
UploadResult send_file(SftpConnection& connection, const UploadMapping& mapping,
                       const SftpSettings& settings, const ProgressFactory& progress,
                       const SftpLimits& limits, SecondSftpConnection* second = nullptr);

}  // namespace trovela
