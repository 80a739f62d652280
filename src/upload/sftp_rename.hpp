// Moving a complete temporary file onto its final name on the SFTP server.
#pragma once

#include <optional>
#include <string>

#include "upload/sftp_connection.hpp"

namespace trovela {

// Renames the complete `temporary` onto `target`, replacing an older file of that name.
// Where the server offers posix-rename@openssh.com, that is one atomic step. Elsewhere
// SFTP's own rename refuses to replace a file, so the older one is first moved aside
// (beside it, with `token` + "-old" in the temporary name) and only removed once the new
// one is in place; if the new one cannot be moved in, the old one is moved back. A folder at
// `target` is never moved. Returns the error text on failure.
std::optional<std::string> move_into_place(SftpConnection& connection, const std::string& temporary,
                                           const std::string& target, const std::string& token);

// Removes the file at `path`, ignoring a failure.
void remove_remote(LIBSSH2_SFTP* sftp, const std::string& path);

}  // namespace trovela
