// Regular expressions (PCRE2) over UTF-8 text.
//
// Patterns use the Perl syntax with Unicode semantics: "\d", "\s" and "\w" are the Unicode
// classes, "." is one character. Named groups may be written "(?<name>...)" or
// "(?P<name>...)". Without the "(?m)" flag "^" and "$" are the start and the end of the
// whole subject ("$" does not match before a final line break).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace trovela {

class RegexMatch;

class Regex {
public:
    // Throws Error with PCRE2's description and the offset of the fault, for example
    // "missing closing parenthesis at offset 7".
    static Regex compile(std::string_view pattern);

    [[nodiscard]] const std::string& pattern() const { return m_pattern; }

    // The first match starting at or after byte `start` of `subject`, if any. Throws Error
    // when matching fails for another reason (for example invalid UTF-8 in `subject`).
    [[nodiscard]] std::optional<RegexMatch> search(std::string_view subject,
                                                   size_t start = 0) const;
    [[nodiscard]] bool is_match(std::string_view subject) const;

    // Every match in order, not overlapping; an empty match moves the search on by one
    // character.
    [[nodiscard]] std::vector<RegexMatch> find_all(std::string_view subject) const;

    // `subject` with every match replaced by `replacement`, taken literally.
    [[nodiscard]] std::string replace_all(std::string_view subject,
                                          std::string_view replacement) const;

    // The number of capturing groups (group 0, the whole match, not counted).
    [[nodiscard]] size_t group_count() const;
    // True when the pattern has a group of this name.
    [[nodiscard]] bool has_group(std::string_view name) const;

private:
    using Code = pcre2_real_code_8;
    Regex(std::string pattern, std::shared_ptr<const Code> code)
        : m_pattern(std::move(pattern)), m_code(std::move(code))
    {
    }

    std::string m_pattern;
    std::shared_ptr<const Code> m_code;

    friend class RegexMatch;
};

// The groups of one match, as offsets into the subject (which the match does not own).
class RegexMatch {
public:
    // Byte offsets of group `index` (0 is the whole match); nullopt when it took no part.
    [[nodiscard]] std::optional<std::pair<size_t, size_t>> span(size_t index = 0) const;
    [[nodiscard]] std::optional<std::pair<size_t, size_t>> span(std::string_view name) const;

    // The text of a group, or nullopt when it took no part (or does not exist).
    [[nodiscard]] std::optional<std::string_view> group(size_t index = 0) const;
    [[nodiscard]] std::optional<std::string_view> group(std::string_view name) const;

    [[nodiscard]] size_t start() const { return m_offsets[0]; }
    [[nodiscard]] size_t end() const { return m_offsets[1]; }

private:
    RegexMatch(std::string_view subject, std::vector<size_t> offsets,
               std::shared_ptr<const Regex::Code> code)
        : m_subject(subject), m_offsets(std::move(offsets)), m_code(std::move(code))
    {
    }

    std::string_view m_subject;
    std::vector<size_t> m_offsets;  // start and end per group; npos when unset
    std::shared_ptr<const Regex::Code> m_code;

    friend class Regex;
};

}  // namespace trovela
