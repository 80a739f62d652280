// Logging in to the SFTP server without writing: the connection check of the SFTP route.
#pragma once

#include "delivery/connection_check.hpp"
#include "upload/sftp_upload.hpp"

namespace trovela {

// Resolves, connects, checks the host key and logs in exactly as an upload does, then asks
// for `settings.remote_dir` ("." when empty) and requires a folder there. Writes nothing.
ConnectionCheck check_sftp_login(const SftpSettings& settings, const SftpLimits& limits = {});

}  // namespace trovela
