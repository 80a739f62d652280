// HMAC-SHA1, the hash of hashed known_hosts entries, through the system's crypto library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovela {

// The raw 20-byte HMAC-SHA1 of `message` under `key`; nothing when the library fails.
std::optional<std::string> hmac_sha1(std::string_view key, std::string_view message);

}  // namespace trovela
