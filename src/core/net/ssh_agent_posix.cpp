// The SSH agent on POSIX: its socket is named by SSH_AUTH_SOCK.
#include "core/net/ssh_agent.hpp"

#include <cstdlib>

namespace trovela {

std::optional<std::string> ssh_agent_absence()
{
    if (std::getenv("SSH_AUTH_SOCK") == nullptr) {
        return "No SSH agent is running (SSH_AUTH_SOCK is not set)";
    }
    return std::nullopt;
}

}  // namespace trovela
