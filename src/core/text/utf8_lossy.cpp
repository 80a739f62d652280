// Lossy UTF-8 decoding with the "maximal subpart" replacement rule.
#include "core/text/utf8_lossy.hpp"

#include "core/text/utf8.hpp"

namespace trovela {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence at the start of `bytes`, or 0; `valid_prefix` gets
// the number of bytes that began a sequence before it broke off (at least 1).
size_t sequence_length(std::string_view bytes, size_t& valid_prefix)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    valid_prefix = 1;
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80;  // the allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) {
            return 0;
        }
        const unsigned char next = byte(i);
        const bool fits = i == 1 ? next >= low && next <= high : is_continuation(next);
        if (!fits) {
            return 0;
        }
        valid_prefix = i + 1;
    }
    return length;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes)
{
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);  // the common case, checked at full speed
    }
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t valid_prefix = 1;
        const size_t length = sequence_length(bytes, valid_prefix);
        if (length > 0) {
            out += bytes.substr(0, length);
            bytes.remove_prefix(length);
        } else {
            out += kReplacement;
            bytes.remove_prefix(valid_prefix);
        }
    }
    return out;
}

}  // namespace trovela
