// The roots compiled in at build time (cmake/EmbeddedCaRoots.cmake).
#include "core/net/ca_roots.hpp"

#include <cstddef>

namespace trovela {

extern const unsigned char kEmbeddedCaRoots[];
extern const std::size_t kEmbeddedCaRootsSize;

std::optional<std::string_view> embedded_ca_roots()
{
    return std::string_view(reinterpret_cast<const char*>(kEmbeddedCaRoots), kEmbeddedCaRootsSize);
}

}  // namespace trovela
