// Standard base64 (RFC 4648, with "=" padding), as known_hosts files and fingerprints use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovela {

std::string encode_base64(std::string_view bytes);

// The bytes of padded base64 `text`; nothing when it is empty, not a multiple of four
// characters long, or holds anything but the alphabet and trailing padding.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace trovela
