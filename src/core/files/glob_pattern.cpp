// Compiling glob patterns and matching one path component against a compiled component.
#include <fmt/format.h>

#include <cstdint>

#include "core/error.hpp"
#include "core/files/glob.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

// A byte that is not part of well-formed UTF-8 stands for itself, outside the code point
// range, so that it only matches "?", "*", a negated class or the same byte in the pattern.
constexpr char32_t kRawByteBase = 0x110000;

// Decodes the character at `pos`; returns its length in bytes.
size_t decode_char(std::string_view text, size_t pos, char32_t& out)
{
    // Decodes the UTF-8 character starting at `pos`, which must be inside `text`. Lead bytes
    // 0xC2–0xDF, 0xE0–0xEF and 0xF0–0xF4 begin sequences of 2, 3 and 4 bytes. Any other byte of
    // 0x80 or above is taken as a raw byte. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 and
    // a length of 2.
    const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    size_t length = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    }
    // A sequence cut short by the end of `text` uses only its lead byte, so the bytes after it are
    // decoded again on the next call.
    if (length == 0 || pos + length > text.size()) {
        out = kRawByteBase + lead;
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        // Each continuation byte must have the form 10xxxxxx. On the first one that doesn't, only
        // the lead byte is consumed as a raw byte, and decoding restarts at the byte that broke
        // the sequence.
        if ((byte(pos + i) & 0xC0) != 0x80) {
            out = kRawByteBase + lead;
            return 1;
        }
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    out = value;
    return length;
}

// A single character is stored as the range (c, c). The result is membership in any range, flipped
// when the class is negated. For example, "[!a-c]" tested with 'b' finds it inside, and the
// negation turns that into false.
bool class_contains(const GlobComponent::CharClass& char_class, char32_t c)
{
    bool inside = false;
    for (const auto& [low, high] : char_class.ranges) {
        if (c >= low && c <= high) {
            inside = true;
            break;
        }
    }
    return inside != char_class.negated;
}

// Parses the bytes [start, end) of `m_pattern`, one component with no separator in it. The whole
// pattern is kept so that error offsets count from its beginning.
class ComponentParser {
public:
    ComponentParser(std::string_view pattern, size_t start, size_t end)
        : m_pattern(pattern), m_pos(start), m_end(end)
    {
    }

    GlobComponent parse()
    {
        GlobComponent component;
        const std::string_view text = m_pattern.substr(m_pos, m_end - m_pos);
        if (text == "**") {
            component.kind = GlobComponent::Kind::recursive;
            return component;
        }
        bool has_wildcard = false;
        while (m_pos < m_end) {
            const char c = m_pattern[m_pos];
            if (c == '*') {
                // A star followed by another star, as in "a**" or "***", is rejected. Only a
                // component that is exactly "**" is recursive.
                if (m_pos + 1 < m_end && m_pattern[m_pos + 1] == '*') {
                    fail("'**' must be a whole path component");
                }
                component.items.push_back({GlobComponent::Item::Kind::star});
                has_wildcard = true;
                ++m_pos;
            } else if (c == '?') {
                component.items.push_back({GlobComponent::Item::Kind::any});
                has_wildcard = true;
                ++m_pos;
            } else if (c == '[') {
                // The item stores the index the class is about to get in `classes`, which is why
                // the index is taken before the push_back.
                component.items.push_back({GlobComponent::Item::Kind::char_class, 0,
                                           static_cast<std::uint32_t>(component.classes.size())});
                component.classes.push_back(parse_class());
                has_wildcard = true;
            } else {
                char32_t character = 0;
                m_pos += decode_char(m_pattern, m_pos, character);
                component.items.push_back({GlobComponent::Item::Kind::character, character});
            }
        }
        // A component with no wildcard keeps its raw text and is matched byte for byte, so its
        // decoded items are dropped.
        if (!has_wildcard) {
            component.kind = GlobComponent::Kind::literal;
            component.literal = std::string(text);
            component.items.clear();
        } else {
            component.kind = GlobComponent::Kind::wildcard;
        }
        return component;
    }

private:
    // Offsets are byte offsets into the whole pattern.
    [[noreturn]] void fail(std::string_view problem, size_t offset) const
    {
        throw Error(fmt::format("{} at offset {} in '{}'", problem, offset, m_pattern));
    }
    [[noreturn]] void fail(std::string_view problem) const { fail(problem, m_pos); }

    // Parses "[...]" starting at the "["; leaves m_pos after the "]".
    GlobComponent::CharClass parse_class()
    {
        // The position of "[" is kept so that an unclosed class is reported where it opens.
        const size_t open = m_pos;
        GlobComponent::CharClass result;
        ++m_pos;
        if (m_pos < m_end && (m_pattern[m_pos] == '!' || m_pattern[m_pos] == '^')) {
            result.negated = true;
            ++m_pos;
        }
        // A "]" right after "[" or "[!" is a member, not the end: "[]a]" holds "]" and "a".
        bool first = true;
        while (true) {
            // The class cannot run past the component's end, so a separator inside "[...]" leaves
            // the class unclosed.
            if (m_pos >= m_end) {
                fail("unclosed character class", open);
            }
            if (m_pattern[m_pos] == ']' && !first) {
                ++m_pos;
                break;
            }
            first = false;
            char32_t low = 0;
            m_pos += decode_char(m_pattern, m_pos, low);
            char32_t high = low;
            // "a-z" is a range; a "-" just before the closing "]" is itself.
            if (m_pos + 1 < m_end && m_pattern[m_pos] == '-' && m_pattern[m_pos + 1] != ']') {
                const size_t range_start = m_pos - 1;
                ++m_pos;
                m_pos += decode_char(m_pattern, m_pos, high);
                // A range with equal ends is allowed. A reversed one such as "z-a" throws.
                if (high < low) {
                    fail("invalid character range", range_start);
                }
            }
            result.ranges.emplace_back(low, high);
        }
        return result;
    }

    std::string_view m_pattern;
    size_t m_pos;
    size_t m_end;
};

}  // namespace

bool GlobComponent::matches(std::string_view name) const
{
    if (kind == Kind::literal) {
        return name == literal;
    }
    // Greedy matching that, on a mismatch, lets the most recent "*" take one more character.
    // Every other item is exactly one character wide, so this never misses a match.
    size_t item = 0;
    size_t pos = 0;
    size_t star_item = items.size();
    size_t star_pos = 0;
    // For example, with "a*b" against "axb", the star records star_pos 1. The 'b' item then fails
    // on 'x', so the star takes 'x' and the match resumes at pos 2, where 'b' fits. The name is
    // used up with no items left, so the result is true.
    while (pos < name.size()) {
        // When the items run out before the name does, control falls through to backtracking, just
        // as it does on a mismatch.
        if (item < items.size()) {
            const Item& current = items[item];
            if (current.kind == Item::Kind::star) {
                star_item = item++;
                star_pos = pos;
                continue;
            }
            char32_t c = 0;
            const size_t length = decode_char(name, pos, c);
            const bool fits = current.kind == Item::Kind::any ||
                              (current.kind == Item::Kind::character && current.character == c) ||
                              (current.kind == Item::Kind::char_class &&
                               class_contains(classes[current.class_index], c));
            if (fits) {
                ++item;
                pos += length;
                continue;
            }
        }
        // With no star seen yet, star_item still equals items.size(), so nothing can absorb the
        // mismatch.
        if (star_item == items.size()) {
            return false;
        }
        char32_t skipped = 0;
        // The star grows by one decoded character, not one byte, so a multibyte character is never
        // split.
        star_pos += decode_char(name, star_pos, skipped);
        pos = star_pos;
        item = star_item + 1;
    }
    // Trailing stars match the empty rest of the name: "a*" matches "a".
    while (item < items.size() && items[item].kind == Item::Kind::star) {
        ++item;
    }
    return item == items.size();
}

// Shows each NUL byte as the two characters "\0" so the pattern can be printed in messages.
std::string printable_glob(std::string_view pattern)
{
    return replace_all(pattern, std::string_view("\0", 1), "\\0");
}

GlobPattern GlobPattern::compile(std::string_view pattern, char separator)
{
    // A path cannot hold a NUL: the system would see the path cut short there, so a literal
    // component would name its own folder and the walk would enter it again without end.
    if (const size_t nul = pattern.find('\0'); nul != std::string_view::npos) {
        throw Error(
            fmt::format("NUL character at offset {} in '{}'", nul, printable_glob(pattern)));
    }
    GlobPattern result;
    result.m_text = std::string(pattern);
    // A leading separator makes the pattern absolute. The separator itself produces no component.
    result.m_absolute = pattern.starts_with(separator);
    result.m_separator = separator;
    size_t pos = 0;
    while (pos < pattern.size()) {
        size_t end = pattern.find(separator, pos);
        if (end == std::string_view::npos) {
            end = pattern.size();
        }
        // Empty pieces are skipped. For "a//b/", the pieces [0,1) and [3,4) give "a" and "b",
        // while [2,2) is skipped, and pos 5 ends the loop.
        if (end > pos) {
            result.m_components.push_back(ComponentParser(pattern, pos, end).parse());
        }
        pos = end + 1;
    }
    return result;
}

}  // namespace trovela
