// File-system glob: expands a pattern such as "build/**/app-*.apk" into the paths that match.
//
// The dialect: "/" separates path components; "*" matches any run of characters within one
// component, "?" one character, "[abc]", "[a-z]" and "[!a-z]" (also "[^a-z]") one character
// of a class; "**" as a whole component matches any number of folders, itself included zero
// times, and as the last component matches everything below. Matching is case-sensitive and
// a leading "." needs no special treatment ("*" matches ".hidden"). There is no escape
// character: "[*]" matches a literal star. A pattern starting with "/" is absolute, any
// other is taken from the current folder; matches keep the pattern's form ("./a/b" stays
// "./a/b", "a/b" gets no "./"). Repeated and trailing separators are ignored.
//
// Results come in the order of a depth-first walk that visits each folder's entries sorted
// by name (byte order), an entry before the things below it. "**" does not follow symbolic
// links to folders, so a link cycle cannot make the walk endless; links are followed where a
// named or wildcard component leads through them. Only folders that can still lead to a
// match are read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// One component of a compiled pattern.
struct GlobComponent {
    enum class Kind : std::uint8_t { literal, wildcard, recursive };
    // One character position of a wildcard component.
    struct Item {
        enum class Kind : std::uint8_t { character, any, star, char_class };
        Kind kind;
        char32_t character = 0;         // for `character`
        std::uint32_t class_index = 0;  // for `char_class`, into `classes`
    };
    struct CharClass {
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
    };

    Kind kind = Kind::literal;
    std::string literal;      // for `literal`
    std::vector<Item> items;  // for `wildcard`
    std::vector<CharClass> classes;

    // True when the single path component `name` matches (not for `recursive`).
    [[nodiscard]] bool matches(std::string_view name) const;
};

class GlobPattern {
public:
    // Throws Error describing the fault for an invalid pattern, for example
    // "unclosed character class at offset 6 in 'build/[ab'". A NUL character is refused
    // ("NUL character at offset 6 in 'build/\0'"): no path can hold one. `separator`
    // separates the components ("\\" for the native paths of Windows).
    static GlobPattern compile(std::string_view pattern, char separator = '/');

    [[nodiscard]] const std::string& text() const { return m_text; }
    [[nodiscard]] bool absolute() const { return m_absolute; }
    [[nodiscard]] char separator() const { return m_separator; }
    [[nodiscard]] const std::vector<GlobComponent>& components() const { return m_components; }

private:
    std::string m_text;
    bool m_absolute = false;
    char m_separator = '/';
    std::vector<GlobComponent> m_components;
};

// `pattern` as messages show it: a NUL character as "\0".
std::string printable_glob(std::string_view pattern);

// A folder on the way to possible matches that could not be read.
struct GlobError {
    std::string path;
    std::string reason;  // the system's text
    // "cannot read folder 'PATH': REASON"
    [[nodiscard]] std::string message() const;
};

// Walks the file system for `pattern`, calling `on_match` with each matching path and
// `on_error` for each folder or entry on the way that could not be read (the walk goes on).
void walk_glob(const GlobPattern& pattern, const std::function<void(std::string_view)>& on_match,
               const std::function<void(const GlobError&)>& on_error);

// One result of `expand_glob`: a match, or something on the way that could not be read.
struct GlobItem {
    std::string path;
    std::string error;  // empty for a match, else the GlobError's message
    [[nodiscard]] bool is_match() const { return error.empty(); }
};

// Compiles and walks `pattern`, collecting matches and read failures in walk order.
// Throws Error (as `GlobPattern::compile`) for an invalid pattern. On Windows every "/"
// becomes "\\" first, so that a pattern written with forward slashes matches native paths
// and the matches come in the native form.
std::vector<GlobItem> expand_glob(std::string_view pattern);

}  // namespace trovela
