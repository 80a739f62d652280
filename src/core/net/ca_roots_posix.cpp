// libcurl with OpenSSL reads the distribution's root certificates itself.
#include "core/net/ca_roots.hpp"

namespace trovela {

std::optional<std::string_view> embedded_ca_roots()
{
    return std::nullopt;
}

}  // namespace trovela
