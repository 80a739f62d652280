// Decoding and encoding UTF-8 one code point at a time.
#include "core/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace trovela {

bool is_valid_utf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // Plain ASCII, the usual case, eight bytes at a time.
        while (i + sizeof(std::uint64_t) <= size) {
            std::uint64_t word = 0;
            // memcpy reads the eight bytes with no alignment or aliasing requirement; any set high
            // bit hands over to the byte-by-byte check, which starts at that word's first byte.
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080U) != 0) {
                break;
            }
            i += sizeof word;
        }
        if (i == size) {
            break;
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Leads C0 and C1 (overlong two-byte forms), F5 to FF and bare continuation bytes reach
        // the final else and fail.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;  // no overlong forms
            } else if (lead == 0xED) {
                high = 0x9F;  // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            return false;
        }
        if (i + length > size) {
            return false;
        }
        // Only the second byte has the narrowed range: ED A0 80, a surrogate, fails because A0 is
        // above 9F.
        if (bytes[i + 1] < low || bytes[i + 1] > high) {
            return false;
        }
        // Any further bytes must be plain continuation bytes, 80 to BF.
        for (size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace trovela

namespace trovela::utf8 {

int sequence_length(unsigned char lead)
{
    // The lead ranges match is_valid_utf8; 0 marks a byte that cannot start a sequence.
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

std::u32string decode(std::string_view text)
{
    std::u32string out;
    // The number of code points never exceeds the number of bytes.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        const int length = sequence_length(lead);
        // A bad lead, a cut-off sequence or a malformed one each emit one U+FFFD and advance one
        // byte, so the next byte is tried as a lead: E2 82 at the end gives two U+FFFD.
        if (length == 0 || pos + static_cast<size_t>(length) > text.size() ||
            !is_valid_utf8(text.substr(pos, static_cast<size_t>(length)))) {
            out.push_back(U'\uFFFD');
            ++pos;
            continue;
        }
        if (length == 1) {
            out.push_back(lead);
            ++pos;
            continue;
        }
        // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t code_point = lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            code_point = (code_point << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
        }
        out.push_back(code_point);
        pos += static_cast<size_t>(length);
    }
    return out;
}

void append(std::string& out, char32_t code_point)
{
    // The range of the code point picks one to four bytes: U+20AC gives E2 82 AC.
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

std::string encode(std::u32string_view code_points)
{
    std::string out;
    // One byte per code point is a lower bound on the size of the result.
    out.reserve(code_points.size());
    for (const char32_t code_point : code_points) {
        append(out, code_point);
    }
    return out;
}

}  // namespace trovela::utf8
