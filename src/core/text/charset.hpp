// Turning the bytes of a response body into UTF-8 text, following the charset its
// Content-Type names.
#pragma once

#include <string>
#include <string_view>

namespace trovela {

// The `charset` parameter of a Content-Type header value such as
// "text/html; charset=\"ISO-8859-1\"", without quotes and lower-cased; empty when none is named.
std::string charset_of_content_type(std::string_view content_type);

// Decodes `bytes` as the web decodes a document, so the result is always well-formed UTF-8:
// - a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) overrides `charset` and is removed;
// - an empty or unknown `charset` means UTF-8;
// - "iso-8859-1", "latin1", "us-ascii" and their aliases mean windows-1252, as in browsers;
// - UTF-16LE/BE are decoded here, any other charset the system knows by the system's
//   converter (iconv on POSIX, the code pages of Windows);
// - bytes that cannot be decoded become U+FFFD (one per maximal ill-formed subsequence in UTF-8).
std::string decode_to_utf8(std::string_view bytes, std::string_view charset);

}  // namespace trovela
