// The SSH agent on Windows: libssh2 tries Pageant and the OpenSSH agent's named pipe by
// itself, and says so when neither answers.
#include "core/net/ssh_agent.hpp"

namespace trovela {

std::optional<std::string> ssh_agent_absence()
{
    return std::nullopt;
}

}  // namespace trovela
