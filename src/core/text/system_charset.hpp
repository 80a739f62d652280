// The system's converter for the charsets that decode_to_utf8 does not decode itself.
#pragma once

#include <string>
#include <string_view>

namespace trovela {

// Decodes `bytes` in `charset` (a lower-case label) into UTF-8 in `out`; an undecodable
// byte becomes U+FFFD. Returns false when the system does not know `charset`.
bool decode_with_system_charset(std::string_view bytes, const std::string& charset,
                                std::string& out);

}  // namespace trovela
