// The standard reason phrases of HTTP status codes.
#pragma once

#include <string>
#include <string_view>

namespace trovela::http {

// The reason phrase the HTTP standards give `status` ("Bad Gateway" for 502); empty for a
// code without one. The phrase a server sends is never used: HTTP/2 has none, and servers
// vary in what they write.
std::string_view reason_phrase(int status);

// `status` as a number followed by its reason phrase ("502 Bad Gateway"), or the number alone
// for a code without one ("599").
std::string status_text(int status);

}  // namespace trovela::http
