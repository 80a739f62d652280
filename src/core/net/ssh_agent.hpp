// Whether an SSH agent can be there for libssh2 to ask.
#pragma once

#include <optional>
#include <string>

namespace trovela {

// Why no SSH agent can be reached, or nothing when libssh2 may try: on POSIX the agent is
// found through SSH_AUTH_SOCK; on Windows libssh2 looks for Pageant and the OpenSSH agent's
// pipe itself, so there is nothing to tell beforehand.
std::optional<std::string> ssh_agent_absence();

}  // namespace trovela
