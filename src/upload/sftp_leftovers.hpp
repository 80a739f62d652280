// Temporary files that a killed run left on the server.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "upload/sftp_connection.hpp"

namespace trovela {

// A temporary file younger than this may belong to an upload that is still running.
inline constexpr std::chrono::hours kLeftoverAge{1};

// Removes the temporary files of the final names `remote_paths` (".NAME.<token>.part" beside
// each) whose last change is more than `kLeftoverAge` before `now`, saying so in a verbose
// line each. A folder that cannot be listed is passed over: its files fail on their own.
void remove_leftover_temporaries(SftpConnection& connection,
                                 const std::vector<std::string>& remote_paths, bool verbose,
                                 std::chrono::system_clock::time_point now);

}  // namespace trovela
