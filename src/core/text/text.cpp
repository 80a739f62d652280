// Small text helpers shared by the readers and writers.
#include "core/text/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "core/process/process.hpp"

namespace trovela {

namespace {

bool is_white_space(char32_t c)
{
    // Tab through carriage return, space, NEL, no-break space and the other code points of
    // Unicode's White_Space set.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `pos` of well-formed UTF-8; returns its length.
size_t decode_at(std::string_view text, size_t pos, char32_t& out)
{
    const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    size_t length = 1;
    // The lead byte's high bits give the length and its low bits the first payload bits;
    // continuation bytes are not checked, so the text must be well-formed.
    if (lead >= 0xF0) {
        length = 4;
        out = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        out = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        out = lead & 0x1F;
    } else {
        out = lead;
        return 1;
    }
    // A sequence cut off by the end of `text` yields U+FFFD over one byte, which is not white
    // space, so trimming stops there.
    if (pos + length > text.size()) {
        out = 0xFFFD;
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
        out = (out << 6) | (byte(pos + i) & 0x3F);
    }
    return length;
}

// Start of the code point that ends just before `end`.
size_t previous_start(std::string_view text, size_t end)
{
    // Requires end > 0. Walks back over at most three continuation bytes to the lead byte of the
    // last character, stopping at 0 at the start of `text`.
    size_t pos = end - 1;
    while (pos > 0 && (static_cast<std::uint8_t>(text[pos]) & 0xC0) == 0x80 && end - pos < 4) {
        --pos;
    }
    return pos;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Empty text gives no lines; "a\n\nb" gives "a", "" and "b", and "a\r\n" gives only "a",
    // because the loop ends once `start` passes the last break.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        const size_t next = stop + 1;
        std::string_view line = text.substr(start, stop - start);
        // Only one "\r" right before the break or the end is dropped; a "\r" inside the line
        // stays.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = next;
    }
    return lines;
}

std::string_view trim_start(std::string_view text)
{
    size_t pos = 0;
    // Advances one whole character at a time and stops at the first that is not white space.
    while (pos < text.size()) {
        char32_t c = 0;
        const size_t length = decode_at(text, pos, c);
        if (!is_white_space(c)) {
            break;
        }
        pos += length;
    }
    return text.substr(pos);
}

std::string_view trim_end(std::string_view text)
{
    size_t end = text.size();
    while (end > 0) {
        // Steps back one character at a time from the end, decoding each from its lead byte.
        const size_t start = previous_start(text, end);
        char32_t c = 0;
        decode_at(text, start, c);
        if (!is_white_space(c)) {
            break;
        }
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim(std::string_view text)
{
    return trim_end(trim_start(text));
}

std::string_view strip_bom(std::string_view text)
{
    // Only one mark is removed; a second one stays in the text.
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    }
    return text;
}

namespace {

char ascii_lower_char(char c)
{
    // Bytes from 0x80 up fall outside 'A'..'Z' whether char is signed or not, so UTF-8 sequences
    // stay intact.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower_char);
    return lower;
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    // The four-iterator form returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower_char(x) == ascii_lower_char(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::string_view without_trailing_slashes(std::string_view text)
{
    // Every trailing slash goes, so "/" becomes empty text and "a//" becomes "a".
    while (text.ends_with('/')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view trim_spaces_and_tabs(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" \t");
    // Blank or empty text gives an empty view; otherwise find_last_not_of finds a character at or
    // after `begin`.
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string shell_word(std::string_view text, Platform platform)
{
    // Empty text is not plain, so it is quoted, as '' on POSIX.
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789.-_:") == std::string_view::npos;
    if (plain) {
        return std::string(text);
    }
    if (platform == Platform::windows) {
        // Between double quotes cmd takes & | < > ( ) as they are, and the program's C runtime
        // gives the word back. A quote inside would make cmd leave and enter quoting, and
        // cmd expands %NAME% even between quotes: then each character special to cmd gets
        // a caret, which cmd removes, and no quoting of cmd's own is left.
        const std::string quoted = windows_quoted(text);
        // Without a quote or a percent sign, the double-quoted form is enough.
        if (text.find_first_of("\"%") == std::string_view::npos) {
            return quoted;
        }
        std::string escaped;
        for (const char c : quoted) {
            // The caret goes before every such character of the quoted form, including the
            // surrounding double quotes.
            if (std::string_view("()%!^\"<>&|").find(c) != std::string_view::npos) {
                escaped.push_back('^');
            }
            escaped.push_back(c);
        }
        return escaped;
    }
    // A single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    return "'" + replace_all(text, "'", "'\\''") + "'";
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    size_t position = 0;
    while (true) {
        const size_t found = text.find(from, position);
        // An empty `from` ends the loop at once, so the text comes back unchanged.
        if (found == std::string_view::npos || from.empty()) {
            break;
        }
        result.append(text.substr(position, found - position));
        result.append(to);
        // The search resumes after the replaced occurrence, so matches do not overlap and `to` is
        // never searched: "aaa" with "aa" replaced by "b" gives "ba".
        position = found + from.size();
    }
    result.append(text.substr(position));
    return result;
}

namespace {

bool is_continuation_byte(char byte)
{
    return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string_view utf8_prefix(std::string_view text, size_t max_bytes)
{
    if (text.size() <= max_bytes) {
        return text;
    }
    size_t end = max_bytes;
    // A continuation byte at `max_bytes` means a character straddles the cut, so the cut backs up
    // to that character's lead byte: "aé" (61 C3 A9) with two bytes gives "a".
    while (end > 0 && is_continuation_byte(text[end])) {
        --end;
    }
    return text.substr(0, end);
}

std::string_view utf8_prefix_characters(std::string_view text, size_t max_characters)
{
    size_t characters = 0;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        if (is_continuation_byte(text[pos])) {
            continue;
        }
        // The cut falls at the lead byte of character max_characters + 1, so continuation bytes
        // stay with their character; a limit of zero gives empty text.
        if (characters == max_characters) {
            return text.substr(0, pos);
        }
        ++characters;
    }
    return text;
}

std::string size_limit_text(std::size_t bytes)
{
    constexpr std::size_t kKiB = 1024;
    // Only exact multiples take a larger unit: 1048576 gives "1 MiB", 2048 gives "2 KiB", 1536
    // gives "1536 bytes" and 0 gives "0 bytes".
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) {
        return fmt::format("{} MiB", bytes / (kKiB * kKiB));
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return fmt::format("{} KiB", bytes / kKiB);
    }
    return fmt::format("{} bytes", bytes);
}

}  // namespace trovela
