// A small YAML writer: block style, indentless lists, the simplest faithful scalar style.
#include "interactive/yaml_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/text/utf8.hpp"

namespace trovela::yaml_out {

namespace {

// Characters that YAML allows unescaped (line feed and tab are handled by the callers);
// the byte-order mark and the characters that YAML 1.1 readers take for line breaks are
// kept out of unquoted text too.
bool is_printable(char32_t c)
{
    if (c == U'\t' || c == U'\n') {
        return true;
    }
    // These are rejected before the range test because the line and paragraph separators and the
    // byte-order mark lie inside the ranges below.
    if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF) {
        return false;
    }
    // The ranges leave out the C1 controls 0x80 to 0x9F, the surrogates, and 0xFFFE and 0xFFFF.
    return (c < 0x80) || (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool needs_escapes(std::string_view text)
{
    const std::u32string code_points = utf8::decode(text);
    return !std::all_of(code_points.begin(), code_points.end(), is_printable);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads characters from the front of a text.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    [[nodiscard]] bool done() const { return m_text.empty(); }
    [[nodiscard]] std::string_view rest() const { return m_text; }
    bool take(char c)
    {
        if (m_text.empty() || m_text.front() != c) {
            return false;
        }
        m_text.remove_prefix(1);
        return true;
    }
    bool take_prefix(std::string_view prefix)
    {
        if (!m_text.starts_with(prefix)) {
            return false;
        }
        m_text.remove_prefix(prefix.size());
        return true;
    }
    // Takes the longest run of characters in `set` (and digits when `digits`); returns its
    // length.
    size_t take_run(std::string_view set, bool digits = false)
    {
        size_t length = 0;
        while (length < m_text.size() && ((digits && is_digit(m_text[length])) ||
                                          set.find(m_text[length]) != std::string_view::npos)) {
            ++length;
        }
        m_text.remove_prefix(length);
        return length;
    }

private:
    std::string_view m_text;
};

// [eE][-+]?[0-9]+ when there is an exponent; false when it is malformed.
bool take_exponent(Cursor& cursor)
{
    // A missing exponent is fine; only an e without digits fails, so 1e and 1e+ are no numbers but
    // 1e+5 is.
    if (!cursor.take('e') && !cursor.take('E')) {
        return true;
    }
    if (!cursor.take('-')) {
        cursor.take('+');
    }
    return cursor.take_run("", true) > 0;
}

// Integers in any base, floats, base-60 numbers and infinities, with an optional sign.
bool is_number(std::string_view text)
{
    Cursor cursor(text);
    if (!cursor.take('-')) {
        cursor.take('+');
    }
    // The infinities are checked after the sign, so -.inf and +.Inf count as numbers.
    for (const std::string_view infinity : {".inf", ".Inf", ".INF"}) {
        if (cursor.rest() == infinity) {
            return true;
        }
    }
    // Prefixes are tested before plain digits, so 0x1F is read as hex; a prefix with nothing after
    // it, like 0b, is no number.
    if (cursor.take_prefix("0b")) {
        return cursor.take_run("01_") > 0 && cursor.done();
    }
    if (cursor.take_prefix("0o")) {
        return cursor.take_run("01234567") > 0 && cursor.done();
    }
    if (cursor.take_prefix("0x")) {
        return cursor.take_run("abcdefABCDEF_", true) > 0 && cursor.done();
    }
    // A leading point needs at least one digit: .5 and .5e3 pass, a lone point does not.
    if (cursor.take('.')) {  // .5, .5e3
        if (cursor.take_run("", true) == 0) {
            return false;
        }
        cursor.take_run("_", true);
        return take_exponent(cursor) && cursor.done();
    }
    if (cursor.take_run("", true) == 0) {
        return false;
    }
    cursor.take_run("_", true);
    bool sexagesimal = false;
    // Each colon group needs one or two digits, and a two-digit group must start with 0 to 5.
    while (cursor.take(':')) {  // 1:30, 190:20:30
        const size_t digits = cursor.take_run("", true);
        // text.size() minus the unread rest is the offset just past the group, so two before it is
        // the group's first digit: in 1:75 that is 7, which fails, while 1:30 passes.
        if (digits == 0 || digits > 2 ||
            (digits == 2 && text[text.size() - cursor.rest().size() - 2] > '5')) {
            return false;
        }
        sexagesimal = true;
    }
    // The fraction may be empty, so 1. counts as a number.
    if (cursor.take('.')) {
        cursor.take_run("_", true);
    }
    // The short-circuit skips take_exponent for base-60 numbers, so 1:30e5 keeps e5 unread and
    // fails.
    return (sexagesimal || take_exponent(cursor)) && cursor.done();
}

// A date, with or without a time: 2024-05-01, 2024-5-1T10:00:00Z.
bool is_date(std::string_view text)
{
    Cursor cursor(text);
    // Takes up to `most` digits and succeeds when at least `least` were taken; the year must be
    // exactly four digits, so 20245-1-1 fails at the dash.
    const auto digits = [&](size_t least, size_t most) {
        size_t count = 0;
        while (count < most && !cursor.done() && is_digit(cursor.rest().front())) {
            cursor.take(cursor.rest().front());
            ++count;
        }
        return count >= least;
    };
    if (!digits(4, 4) || !cursor.take('-') || !digits(1, 2) || !cursor.take('-') || !digits(1, 2)) {
        return false;
    }
    // Only the separator after the date is checked, not what follows it, so "2024-05-01 anything"
    // counts as a date and is quoted.
    return cursor.done() || cursor.take('T') || cursor.take('t') || cursor.take(' ') ||
           cursor.take('\t');
}

// Plain texts that a YAML 1.1 or 1.2 reader resolves to null, a boolean, a number, a date
// or a merge key.
bool resolves_to_non_text(std::string_view text)
{
    // Matches are exact and case-sensitive, so yES or NuLL stay plain.
    static const std::array<std::string_view, 31> kWords = {
        "~",   "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE", "yes",
        "Yes", "YES",  "no",   "No",   "NO",   "on",   "On",   "ON",    "off",   "Off",   "OFF",
        "y",   "Y",    "n",    "N",    "<<",   "=",    ".nan", ".NaN",  ".NAN"};
    return std::find(kWords.begin(), kWords.end(), text) != kWords.end() || is_number(text) ||
           is_date(text);
}

bool plain_allowed(std::string_view text)
{
    // Empty text is never plain, so an empty string is written as ''.
    constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
    if (text.empty() || kIndicators.find(text.front()) != std::string_view::npos) {
        return false;
    }
    if (text.front() == ' ' || text.back() == ' ' || text.find('\t') != std::string_view::npos) {
        return false;
    }
    // A leading ... can be read as a document end marker, a trailing colon or ": " as a mapping
    // key, and " #" as the start of a comment.
    if (text.starts_with("...") || text.back() == ':' ||
        text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) {
        return false;
    }
    return !resolves_to_non_text(text);
}

// A literal block keeps every line exactly unless the text is nothing but line breaks.
bool literal_holds(std::string_view text)
{
    return text.find_first_not_of('\n') != std::string_view::npos;
}

std::string single_quoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        // A single quote is doubled: it's becomes 'it''s'.
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

std::string double_quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char32_t c : utf8::decode(text)) {
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\x{:02X}", static_cast<unsigned>(c));
                } else if (!is_printable(c)) {
                    out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                } else {
                    utf8::append(out, c);
                }
        }
    }
    return out + "\"";
}

void write_indent(std::string& out, size_t indent)
{
    out.append(indent, ' ');
}

// The header and lines of a literal block whose lines are indented by `indent`.
void write_literal(std::string& out, std::string_view text, size_t indent)
{
    // write_literal is reached only when literal_holds is true, so a character other than a line
    // feed exists and find_last_not_of does not return npos here.
    const size_t content_end = text.find_last_not_of('\n') + 1;
    const size_t trailing_breaks = text.size() - content_end;
    const std::string_view content = text.substr(0, content_end);

    out += " |";
    const size_t first_text = content.find_first_not_of('\n');
    // Leading blank lines are skipped; if the first line with text starts with a space, the
    // indicator 2 tells a reader that content sits two spaces past the parent.
    if (content[first_text] == ' ') {
        out += '2';  // the content's indentation cannot be told from its first line
    }
    // Trailing breaks choose the chomping: none gives |-, one gives |, more give |+. For a\nb\n\n
    // the header is |+ and the final loop adds the second break.
    out += trailing_breaks == 0 ? "-" : trailing_breaks == 1 ? "" : "+";
    out += '\n';
    size_t start = 0;
    // Each content line, empty ones included, ends with a line feed, and the last one supplies the
    // first trailing break. Empty lines get no indentation, so no line ends in spaces.
    while (start <= content.size()) {
        const size_t end = std::min(content.find('\n', start), content.size());
        const std::string_view line = content.substr(start, end - start);
        if (!line.empty()) {
            write_indent(out, indent);
            out += line;
        }
        out += '\n';
        start = end + 1;
    }
    for (size_t i = 1; i < trailing_breaks; ++i) {
        out += '\n';
    }
}

// Declared ahead because write_node and these two writers call each other for nested nodes.
void write_mapping(std::string& out, const Mapping& mapping, size_t indent);
void write_sequence(std::string& out, const Sequence& items, size_t indent);

// Writes what follows "key:" or "-" on the line of a node whose parent is at `indent`;
// `list_indent` is where the items of a nested list start.
void write_node(std::string& out, const Node& node, size_t indent, size_t list_indent)
{
    if (std::holds_alternative<Null>(node.value)) {
        out += " null\n";
    } else if (const bool* flag = std::get_if<bool>(&node.value)) {
        out += *flag ? " true\n" : " false\n";
    } else if (const auto* number = std::get_if<std::uint64_t>(&node.value)) {
        out += fmt::format(" {}\n", *number);
    } else if (const auto* text = std::get_if<std::string>(&node.value)) {
        const ScalarStyle style = scalar_style(*text);
        if (style == ScalarStyle::literal) {
            write_literal(out, *text, indent + 2);
        } else {
            out += ' ';
            out += quoted(*text, style);
            out += '\n';
        }
    } else if (const auto* items = std::get_if<Sequence>(&node.value)) {
        // Empty collections are written in flow style as [] and {}, because an empty block value
        // would read as null.
        if (items->empty()) {
            out += " []\n";
        } else {
            out += '\n';
            // Under a key, list_indent is the key's own column, so the "- item" lines line up with
            // the key.
            write_sequence(out, *items, list_indent);
        }
    } else if (const auto* entries = std::get_if<Mapping>(&node.value)) {
        if (entries->empty()) {
            out += " {}\n";
        } else {
            out += '\n';
            // A nested mapping starts on the next line two spaces in; in a list, the dash stands
            // alone and the keys follow indented.
            write_mapping(out, *entries, indent + 2);
        }
    }
}

void write_mapping(std::string& out, const Mapping& mapping, size_t indent)
{
    for (const auto& [key, value] : mapping) {
        write_indent(out, indent);
        // Keys are styled with is_key, so a key with line breaks is double-quoted rather than
        // written as a literal block.
        out += quoted(key, scalar_style(key, true));
        out += ':';
        write_node(out, value, indent, indent);
    }
}

void write_sequence(std::string& out, const Sequence& items, size_t indent)
{
    for (const Node& item : items) {
        write_indent(out, indent);
        out += '-';
        write_node(out, item, indent, indent + 2);
    }
}

}  // namespace

ScalarStyle scalar_style(std::string_view text, bool is_key)
{
    // Escapes are checked first: a text with both a line break and a control such as \r must be
    // double-quoted, because a literal block cannot hold it.
    if (needs_escapes(text)) {
        return ScalarStyle::double_quoted;
    }
    if (text.find('\n') != std::string_view::npos) {
        // A text of line breaks only has no line for a literal block to keep, so it is
        // double-quoted.
        return !is_key && literal_holds(text) ? ScalarStyle::literal : ScalarStyle::double_quoted;
    }
    return plain_allowed(text) ? ScalarStyle::plain : ScalarStyle::single_quoted;
}

std::string quoted(std::string_view text, ScalarStyle style)
{
    switch (style) {
        case ScalarStyle::plain:
            return std::string(text);
        case ScalarStyle::single_quoted:
            return single_quoted(text);
        case ScalarStyle::double_quoted:
        // A literal block is no single-line scalar; write_node writes it through write_literal,
        // and here it falls back to double quotes.
        case ScalarStyle::literal:
            break;
    }
    return double_quoted(text);
}

std::string write_document(const Mapping& root)
{
    // An empty mapping is written as {}, because writing nothing would give an empty document
    // rather than a mapping.
    if (root.empty()) {
        return "{}\n";
    }
    std::string out;
    write_mapping(out, root, 0);
    return out;
}

}  // namespace trovela::yaml_out
