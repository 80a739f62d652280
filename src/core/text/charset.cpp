// Decoding response bodies into UTF-8 by their charset.
#include "core/text/charset.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text/system_charset.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8.hpp"
#include "core/text/utf8_lossy.hpp"

namespace trovela {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Only space and tab count as whitespace around a parameter's value.
bool is_http_space(char c)
{
    return c == ' ' || c == '\t';
}

// windows-1252 at 0x80..0x9F; the five bytes it leaves undefined map to the C1 controls.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 on are the Unicode code point of the same value, so only
// 0x80..0x9F go through the table. Table entries such as 0x20AC take three UTF-8 bytes, more than
// the reserve allows for.
std::string decode_windows_1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<std::uint8_t>(byte);
        if (value >= 0x80 && value <= 0x9F) {
            utf8::append(out, kWindows1252High[value - 0x80]);
        } else {
            utf8::append(out, value);
        }
    }
    return out;
}

enum class Endian { little, big };

std::string decode_utf16(std::string_view bytes, Endian endian)
{
    std::string out;
    out.reserve(bytes.size());
    // Callers check that i + 1 is within `bytes` before calling this.
    const auto unit_at = [&](size_t i) -> char32_t {
        const auto first = static_cast<std::uint8_t>(bytes[i]);
        const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
        return endian == Endian::little ? (second << 8) | first : (first << 8) | second;
    };
    size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char32_t unit = unit_at(i);
        i += 2;
        // A high surrogate followed by a low one is combined: 0xD83D 0xDE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
            const char32_t next = unit_at(i);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        // When a pair fails, the unit after the high surrogate is not consumed. It is decoded on
        // its own in the next pass.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += kReplacement;  // an unpaired surrogate
        } else {
            utf8::append(out, unit);
        }
    }
    if (i < bytes.size()) {
        out += kReplacement;  // an odd byte at the end
    }
    return out;
}

bool is_one_of(std::string_view label, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), label) != names.end();
}

}  // namespace

std::string charset_of_content_type(std::string_view content_type)
{
    // Parameters follow the media type, each after a ";"; a quoted value may hold ";".
    size_t pos = content_type.find(';');
    // With no ";", pos is npos and the loop does not run. Each pass starts on a ";".
    while (pos < content_type.size()) {
        ++pos;
        size_t name_end = pos;
        while (name_end < content_type.size() && content_type[name_end] != '=' &&
               content_type[name_end] != ';') {
            ++name_end;
        }
        const std::string name =
            ascii_lower(trim_spaces_and_tabs(content_type.substr(pos, name_end - pos)));
        pos = name_end;
        // Leaving pos on the ";" lets the next pass skip it.
        if (pos >= content_type.size() || content_type[pos] == ';') {
            continue;  // a parameter without a value
        }
        ++pos;
        while (pos < content_type.size() && is_http_space(content_type[pos])) {
            ++pos;
        }
        std::string value;
        // In a quoted value, a backslash takes the next character literally and the closing quote
        // ends it. For example, charset="ISO-8859-1" gives ISO-8859-1. Anything between the quote
        // and the next ";" is ignored.
        if (pos < content_type.size() && content_type[pos] == '"') {
            for (++pos; pos < content_type.size() && content_type[pos] != '"'; ++pos) {
                if (content_type[pos] == '\\' && pos + 1 < content_type.size()) {
                    ++pos;
                }
                value += content_type[pos];
            }
            pos = content_type.find(';', pos);
        } else {
            // When there is no further ";", end is npos, substr takes the rest, and the loop ends.
            const size_t end = content_type.find(';', pos);
            value = trim_spaces_and_tabs(content_type.substr(pos, end - pos));
            pos = end;
        }
        // The name is compared lower-cased, and the first "charset" parameter wins.
        if (name == "charset") {
            return ascii_lower(value);
        }
    }
    return {};
}

std::string decode_to_utf8(std::string_view bytes, std::string_view charset)
{
    // The BOM checks come before the label is looked at, which is why a BOM overrides `charset`.
    if (bytes.starts_with(kUtf8Bom)) {
        return utf8_lossy(bytes.substr(kUtf8Bom.size()));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return decode_utf16(bytes.substr(2), Endian::little);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return decode_utf16(bytes.substr(2), Endian::big);
    }
    const std::string label = ascii_lower(trim_spaces_and_tabs(charset));
    if (label.empty() || is_one_of(label, {"utf-8", "utf8", "unicode-1-1-utf-8"})) {
        return utf8_lossy(bytes);
    }
    if (is_one_of(label, {"iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591", "latin1", "l1",
                          "us-ascii", "ascii", "ansi_x3.4-1968", "cp819", "ibm819", "windows-1252",
                          "cp1252", "x-cp1252"})) {
        return decode_windows_1252(bytes);
    }
    // Without a BOM, a plain "utf-16" label is read as little-endian.
    if (is_one_of(label, {"utf-16", "utf-16le", "ucs-2", "unicode"})) {
        return decode_utf16(bytes, Endian::little);
    }
    if (label == "utf-16be") {
        return decode_utf16(bytes, Endian::big);
    }
    std::string out;
    if (decode_with_system_charset(bytes, label, out)) {
        // The converter's output is UTF-8; the pass below only guards against a faulty one.
        return utf8_lossy(out);
    }
    // When the system converter rejects the label or fails, the bytes are read as UTF-8.
    return utf8_lossy(bytes);
}

}  // namespace trovela
