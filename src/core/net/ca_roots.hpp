// The root certificates HTTPS trusts when the program carries its own.
#pragma once

#include <optional>
#include <string_view>

namespace trovela {

// The PEM bundle built into the program (Windows, where the TLS library would otherwise
// trust the machine's certificate store); nothing where the system's TLS library uses the
// system's roots.
std::optional<std::string_view> embedded_ca_roots();

}  // namespace trovela
