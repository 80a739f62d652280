// Percent-encoding of text placed into a URL.
#pragma once

#include <string>
#include <string_view>

namespace trovela {

// `text` with every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~) written as "%XX"
// with upper-case hex digits, so it is safe as one path segment or one query value: a space
// becomes "%20", "/" becomes "%2F", and each byte of a UTF-8 sequence is encoded on its own.
std::string percent_encode(std::string_view text);

}  // namespace trovela
