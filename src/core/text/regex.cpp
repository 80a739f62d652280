// PCRE2 behind a small value type: compiled code shared, match data owned per search.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/text/regex.hpp"

#include <fmt/format.h>

#include <cstdint>

#include <pcre2.h>

#include "core/error.hpp"

namespace trovela {

namespace {

// A negative length means PCRE2 could not produce a message for the code, so the number itself is
// reported.
std::string pcre2_message(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) {
        return fmt::format("PCRE2 error {}", code);
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// Length of the UTF-8 character starting at `pos` (1 for a stray byte).
size_t char_length(std::string_view text, size_t pos)
{
    // Continuation and other stray bytes give 1. The length is clamped so it never passes the end
    // of the text.
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - pos);
}

}  // namespace

Regex Regex::compile(std::string_view pattern)
{
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    // UTF and UCP make the pattern and subject UTF-8 and give classes such as \w their Unicode
    // meaning. DOLLAR_ENDONLY makes "$" match only at the very end, not before a final newline.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error_code,
                                     &error_offset, nullptr);
    if (code == nullptr) {
        throw Error(fmt::format("{} at offset {}", pcre2_message(error_code), error_offset));
    }
    // Copies of the Regex and every RegexMatch share this pointer. The code is freed when the last
    // of them goes.
    std::shared_ptr<const Code> owner(
        code, [](const Code* c) { pcre2_code_free(const_cast<pcre2_code*>(c)); });
    // No JIT: the subjects are versions, file names and version files, whose matches cost
    // less in the interpreter than compiling the machine code (0.55 M of the 4.5 M
    // instructions of `trovela version`).
    return Regex(std::string(pattern), std::move(owner));
}

std::optional<RegexMatch> Regex::search(std::string_view subject, size_t start) const
{
    // A start past the end gives no match rather than a PCRE2 error.
    if (start > subject.size()) {
        return std::nullopt;
    }
    // A new match data is made on each call, so searching changes nothing in the Regex.
    MatchData data(pcre2_match_data_create_from_pattern(m_code.get(), nullptr));
    if (!data) {
        throw Error("out of memory for a regular expression match");
    }
    const int result = pcre2_match(m_code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                   subject.size(), start, 0, data.get(), nullptr);
    if (result == PCRE2_ERROR_NOMATCH) {
        return std::nullopt;
    }
    // Other negative results, such as a subject that is not valid UTF-8, are thrown as errors.
    if (result < 0) {
        throw Error(pcre2_message(result));
    }
    // The offsets are copied out because the match data is freed on return. There are
    // group_count() + 1 pairs, pair 0 being the whole match.
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    std::vector<size_t> offsets(ovector, ovector + 2 * static_cast<size_t>(pairs));
    return RegexMatch(subject, std::move(offsets), m_code);
}

bool Regex::is_match(std::string_view subject) const
{
    return search(subject).has_value();
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const
{
    std::vector<RegexMatch> matches;
    size_t position = 0;
    // The condition uses "<=" so that an empty match at the very end can still be found.
    while (position <= subject.size()) {
        std::optional<RegexMatch> match = search(subject, position);
        if (!match) {
            break;
        }
        position = match->end();
        // After an empty match, the search moves one whole character on, so it does not find the
        // same match again. For "x*" on "ab", this gives empty matches at 0, 1 and 2, and the last
        // one ends the loop.
        if (match->end() == match->start()) {
            if (position == subject.size()) {
                matches.push_back(std::move(*match));
                break;
            }
            // Stepping by a whole character keeps the next start on a character boundary, which a
            // UTF pattern needs.
            position += char_length(subject, position);
        }
        matches.push_back(std::move(*match));
    }
    return matches;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const
{
    std::string result;
    size_t copied = 0;
    for (const RegexMatch& match : find_all(subject)) {
        // The text between matches is copied unchanged, and `replacement` is inserted literally.
        result.append(subject.substr(copied, match.start() - copied));
        result.append(replacement);
        copied = match.end();
    }
    result.append(subject.substr(copied));
    return result;
}

size_t Regex::group_count() const
{
    uint32_t count = 0;
    // The capture count leaves out group 0.
    pcre2_pattern_info(m_code.get(), PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
}

bool Regex::has_group(std::string_view name) const
{
    // PCRE2's name table scan needs a NUL-terminated name, and it returns the entry size, positive
    // when the name exists.
    const std::string terminated(name);
    PCRE2_SPTR first = nullptr;
    PCRE2_SPTR last = nullptr;
    return pcre2_substring_nametable_scan(
               m_code.get(), reinterpret_cast<PCRE2_SPTR>(terminated.c_str()), &first, &last) > 0;
}

std::optional<std::pair<size_t, size_t>> RegexMatch::span(size_t index) const
{
    // An index past the offsets, or a group that took no part in the match, gives nothing. Index 0
    // is the whole match.
    if (2 * index + 1 >= m_offsets.size() || m_offsets[2 * index] == PCRE2_UNSET) {
        return std::nullopt;
    }
    return std::pair{m_offsets[2 * index], m_offsets[2 * index + 1]};
}

std::optional<std::pair<size_t, size_t>> RegexMatch::span(std::string_view name) const
{
    // Several groups may share a name (with "(?J)"): the first that took part counts.
    const std::string terminated(name);
    PCRE2_SPTR first = nullptr;
    PCRE2_SPTR last = nullptr;
    const int entry_size = pcre2_substring_nametable_scan(
        m_code.get(), reinterpret_cast<PCRE2_SPTR>(terminated.c_str()), &first, &last);
    if (entry_size <= 0) {
        return std::nullopt;
    }
    for (PCRE2_SPTR entry = first; entry <= last; entry += entry_size) {
        // Each name table entry begins with the group number in two bytes, high byte first: 0x00
        // 0x03 is group 3.
        const size_t index = (static_cast<size_t>(entry[0]) << 8) | entry[1];
        if (auto found = span(index)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> RegexMatch::group(size_t index) const
{
    const auto found = span(index);
    if (!found) {
        return std::nullopt;
    }
    return m_subject.substr(found->first, found->second - found->first);
}

std::optional<std::string_view> RegexMatch::group(std::string_view name) const
{
    const auto found = span(name);
    if (!found) {
        return std::nullopt;
    }
    return m_subject.substr(found->first, found->second - found->first);
}

}  // namespace trovela
