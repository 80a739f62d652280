// Typed, strict reading of yaml-cpp nodes.
#include "config/yaml_values.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

#include "config/node_set.hpp"
#include "core/error.hpp"

namespace trovela::yaml {

namespace {

// An explicit `!!str`, `!!int` or `!!bool` on a scalar resolves to these long tags. Each reader
// accepts its own tag alongside the non-specific ones.
constexpr std::string_view kStringTag = "tag:yaml.org,2002:str";
constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
// The UTF-8 byte-order mark, tested for at the start of the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A plain scalar has the non-specific tag "?"; a quoted one has "!".
bool is_plain(const YAML::Node& node)
{
    return node.Tag() == "?";
}

// Marks count from zero, so one is added for the user. A node with no mark gets no location suffix
// at all.
std::string location(const YAML::Node& node)
{
    const YAML::Mark mark = node.Mark();
    if (mark.is_null()) {
        return "";
    }
    return fmt::format(" at line {}, column {}", mark.line + 1, mark.column + 1);
}

// Plain scalars are shown in backticks and quoted or tagged ones as quoted text, so a plain `yes`
// and a quoted "yes" read differently in an error.
std::string describe(const YAML::Node& node)
{
    switch (node.Type()) {
        case YAML::NodeType::Null:
            return "null";
        case YAML::NodeType::Sequence:
            return "a list";
        case YAML::NodeType::Map:
            return "a mapping";
        case YAML::NodeType::Scalar:
            return is_plain(node) ? fmt::format("`{}`", node.Scalar())
                                  : fmt::format("the text \"{}\"", node.Scalar());
        case YAML::NodeType::Undefined:
            // Undefined, the result for an absent key, falls through to "nothing".
            break;
    }
    return "nothing";
}

[[noreturn]] void fail(const YAML::Node& node, const std::string& path, std::string_view expected)
{
    throw Error(
        fmt::format("{}: expected {}, found {}{}", path, expected, describe(node), location(node)));
}

// from_chars must consume every character, so `12ab` is refused. An empty digit string is refused
// before the call, and a value too large for 64 bits makes from_chars report an error, which is
// refused too. Because the target is unsigned, from_chars takes no sign of its own.
std::optional<std::uint64_t> parse_digits(std::string_view digits, int base)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// The value of a plain integer scalar, or nothing when it is no non-negative integer
// that fits 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text)
{
    // One leading `+` is allowed before any form, so `+0x1F` gives 31 and `+42` gives 42. A second
    // sign left after it (`++5`, `+-5`) is refused by the check below.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // Only the lowercase prefixes count: `0x10` gives 16 and `0o17` gives 15. `0X10` falls through
    // to base 10 and fails at the X, and `010` is read as decimal 10.
    if (text.starts_with("0x")) {
        return parse_digits(text.substr(2), 16);
    }
    if (text.starts_with("0o")) {
        return parse_digits(text.substr(2), 8);
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    return parse_digits(text, 10);
}

// A non-scalar key (a list or mapping used as a key) becomes the empty string, so two such keys in
// one mapping are reported as duplicates by MapReader.
std::string key_text(const YAML::Node& key)
{
    return key.IsScalar() ? key.Scalar() : std::string();
}

// Notes where each document starts, and nothing else.
class DocumentStarts : public YAML::EventHandler {
public:
    // Only the start mark of each document is recorded; every other event is ignored, because this
    // pass exists only to find stalled documents.
    void OnDocumentStart(const YAML::Mark& mark) override { marks.push_back(mark); }
    // The empty overrides are required because YAML::EventHandler declares these events as pure
    // virtual.
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  const std::string&) override
    {
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override
    {
    }
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override
    {
    }
    void OnMapEnd() override {}

    // One mark per document started, in order; only the last two are ever compared.
    std::vector<YAML::Mark> marks;
};

// yaml-cpp's document loop never ends on a token that no document can begin with (a
// stray "," outside any flow collection): each round yields an empty document and leaves
// the token in place. Reading the events alone, a document that begins where the one
// before it began shows such a token, and the text is refused there.
void refuse_stalled_documents(std::string_view text)
{
    // A separate event-only parse of the whole text. The node tree is built afterwards by LoadAll
    // in parse_document.
    std::istringstream input{std::string(text)};
    YAML::Parser parser(input);
    DocumentStarts starts;
    // The check runs after each document, so the first repeated start throws instead of letting
    // the loop run on.
    while (parser.HandleNextDocument(starts)) {
        const size_t count = starts.marks.size();
        // For example, documents starting at offsets 0 and 14 pass, but a further start at 14
        // means no input was consumed in between.
        if (count < 2 || starts.marks[count - 1].pos != starts.marks[count - 2].pos) {
            continue;
        }
        const YAML::Mark& stuck = starts.marks.back();
        // Positions count from after a byte-order mark.
        const size_t at =
            static_cast<size_t>(stuck.pos) + (text.starts_with(kByteOrderMark) ? 3 : 0);
        // Only a visible ASCII character is quoted in the message; a space, a control byte, a
        // non-ASCII byte or a position past the end is called `text`.
        const bool printable = at < text.size() && text[at] > ' ' && text[at] < 0x7F;
        const std::string token = printable ? fmt::format("`{}`", text[at]) : "text";
        throw Error(fmt::format("unexpected {} outside any list or mapping at line {}, column {}",
                                token, stuck.line + 1, stuck.column + 1));
    }
}

// Checks each mapping once, however many aliases refer to it.
void check_unique_keys_once(const YAML::Node& node, const std::string& path, NodeSet& visited)
{
    // Scalars and nulls have no keys to check. A collection already in `visited` was checked
    // through another alias, so each mapping is checked once however widely aliases share it.
    if (!(node.IsMap() || node.IsSequence()) || !visited.insert(node)) {
        return;
    }
    if (node.IsMap()) {
        // Building the MapReader is the check itself, since its constructor throws on a duplicate
        // key; its path_of also builds the child paths.
        const MapReader map(node, path);
        for (const auto& entry : node) {
            check_unique_keys_once(entry.second, map.path_of(key_text(entry.first)), visited);
        }
    } else {
        size_t index = 0;
        for (const auto& item : node) {
            // For example, path `flavors.pro.output_paths` with the third item gives
            // `flavors.pro.output_paths[2]`.
            check_unique_keys_once(item, fmt::format("{}[{}]", path, index++), visited);
        }
    }
}

}  // namespace

// Returns the first entry whose scalar key text equals `key`, whether that key was written quoted
// or plain. A non-mapping or no match gives an Undefined node, and `key_node`, when given, is
// rebound only on a match.
YAML::Node member(const YAML::Node& node, std::string_view key, YAML::Node* key_node)
{
    if (!node.IsMap()) {
        return YAML::Node(YAML::NodeType::Undefined);
    }
    for (const auto& entry : node) {
        if (entry.first.IsScalar() && entry.first.Scalar() == key) {
            if (key_node != nullptr) {
                key_node->reset(entry.first);
            }
            return entry.second;
        }
    }
    return YAML::Node(YAML::NodeType::Undefined);
}

std::optional<std::string> as_text(const YAML::Node& node)
{
    // Tag "?" is plain, "!" is quoted and the str tag is an explicit `!!str`, so a plain `42` or
    // `true` is also read as text. Any other tag, such as `!!int`, is refused.
    if (!node.IsDefined() || !node.IsScalar()) {
        return std::nullopt;
    }
    const std::string& tag = node.Tag();
    if (tag == "?" || tag == "!" || tag == kStringTag) {
        return node.Scalar();
    }
    return std::nullopt;
}

std::optional<std::uint64_t> as_unsigned(const YAML::Node& node, std::uint64_t max)
{
    // Quoted scalars are refused, so `"8080"` is no number. `max` bounds the result: with max 255,
    // the text `256` yields nothing.
    if (!node.IsDefined() || !node.IsScalar() || !(is_plain(node) || node.Tag() == kIntTag)) {
        return std::nullopt;
    }
    const auto value = parse_unsigned(node.Scalar());
    if (!value || *value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> as_bool(const YAML::Node& node)
{
    // Only the exact lowercase `true` and `false` count; `True`, `yes` and `on` yield nothing.
    if (!node.IsDefined() || !node.IsScalar() || !(is_plain(node) || node.Tag() == kBoolTag)) {
        return std::nullopt;
    }
    if (node.Scalar() == "true") {
        return true;
    }
    if (node.Scalar() == "false") {
        return false;
    }
    return std::nullopt;
}

YAML::Node parse_document(std::string_view text)
{
    try {
        // The stall check must come first because LoadAll keeps yielding empty documents on such
        // text and would not return.
        refuse_stalled_documents(text);
        const std::vector<YAML::Node> documents = YAML::LoadAll(std::string(text));
        // A multi-document file is refused at the second document's position. An empty text has no
        // documents and reads as a null root.
        if (documents.size() > 1) {
            throw Error(fmt::format("expected one YAML document, found {}{}", documents.size(),
                                    location(documents[1])));
        }
        return documents.empty() ? YAML::Node(YAML::NodeType::Null) : documents.front();
    } catch (const YAML::Exception& error) {
        // yaml-cpp errors are rethrown as Error with one-based positions, in the same form that
        // location() gives.
        if (error.mark.is_null()) {
            throw Error(error.msg);
        }
        throw Error(fmt::format("{} at line {}, column {}", error.msg, error.mark.line + 1,
                                error.mark.column + 1));
    }
}

// Each call starts with a fresh visited set, so checks of separate documents do not affect one
// another.
void check_unique_keys(const YAML::Node& node, const std::string& path)
{
    NodeSet visited;
    check_unique_keys_once(node, path, visited);
}

// Separates a key that holds a value from one that is absent or written as null; for example,
// `password:` with nothing after it counts as not set.
bool is_set(const YAML::Node& node)
{
    return node.IsDefined() && !node.IsNull();
}

std::string read_text(const YAML::Node& node, const std::string& path)
{
    if (auto text = as_text(node)) {
        return *text;
    }
    // fail throws, so control never falls off the end of this function.
    fail(node, path, "text");
}

std::uint64_t read_unsigned(const YAML::Node& node, const std::string& path, std::uint64_t max)
{
    if (auto value = as_unsigned(node, max)) {
        return *value;
    }
    // The message states the allowed range, for example `an integer from 0 to 255`.
    fail(node, path, fmt::format("an integer from 0 to {}", max));
}

bool read_bool(const YAML::Node& node, const std::string& path)
{
    if (auto value = as_bool(node)) {
        return *value;
    }
    fail(node, path, "true or false");
}

// Refuses a non-mapping and any repeated key up front, so later lookups through find see each name
// at most once. An empty path is reported as `the document`.
MapReader::MapReader(const YAML::Node& node, std::string path)
    : m_node(node), m_path(std::move(path))
{
    if (!m_node.IsMap()) {
        fail(m_node, m_path.empty() ? "the document" : m_path, "a mapping");
    }
    std::set<std::string> seen;
    for (const auto& entry : m_node) {
        // Keys are compared by their scalar text, so `a` and `"a"` count as duplicates.
        if (!seen.insert(key_text(entry.first)).second) {
            throw Error(fmt::format("{}: duplicate key `{}`{}",
                                    m_path.empty() ? "the document" : m_path, key_text(entry.first),
                                    location(entry.first)));
        }
    }
}

std::string MapReader::path_of(std::string_view key) const
{
    return m_path.empty() ? std::string(key) : fmt::format("{}.{}", m_path, key);
}

// Matches `key` or any of `aliases`. A key given twice under different spellings (the key and one
// of its aliases) throws, naming the first spelling and locating the second. No match gives an
// Undefined node.
YAML::Node MapReader::find(std::string_view key, const std::vector<std::string_view>& aliases) const
{
    // yaml-cpp nodes are references: assigning to a node would change what it refers to,
    // so the match is kept by rebinding with reset().
    YAML::Node found(YAML::NodeType::Undefined);
    std::optional<std::string> found_key;
    for (const auto& entry : m_node) {
        const std::string name = key_text(entry.first);
        const bool matches =
            name == key || std::find(aliases.begin(), aliases.end(), name) != aliases.end();
        if (!matches) {
            continue;
        }
        if (found_key) {
            throw Error(fmt::format("{}: duplicate key `{}` (also given as `{}`){}",
                                    m_path.empty() ? "the document" : m_path, *found_key, name,
                                    location(entry.first)));
        }
        found.reset(entry.second);
        found_key = name;
    }
    return found;
}

YAML::Node MapReader::required(std::string_view key) const
{
    // A key present with a null value counts as given. Only an absent key throws, and the error is
    // located at the mapping itself.
    YAML::Node value = find(key);
    if (!value.IsDefined()) {
        throw Error(fmt::format("{}: missing required key `{}`{}",
                                m_path.empty() ? "the document" : m_path, key, location(m_node)));
    }
    return value;
}

// Every item must be text; the first item that is not text throws with its indexed path, for
// example `hosts[1]`.
std::vector<std::string> read_text_list(const YAML::Node& node, const std::string& path)
{
    if (!node.IsSequence()) {
        fail(node, path, "a list of text");
    }
    std::vector<std::string> items;
    items.reserve(node.size());
    size_t index = 0;
    for (const auto& item : node) {
        items.push_back(read_text(item, fmt::format("{}[{}]", path, index++)));
    }
    return items;
}

std::vector<std::pair<std::string, std::string>> read_text_map(const YAML::Node& node,
                                                               const std::string& path)
{
    // The MapReader refuses duplicate keys before any entry is read, and the result keeps the
    // mapping's order.
    const MapReader entries(node, path);
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& entry : node) {
        // Keys must be text as well; a bad key is reported at `<path>.<key>` because it has no
        // name of its own to show.
        const std::string name = read_text(entry.first, entries.path_of("<key>"));
        result.emplace_back(name, read_text(entry.second, entries.path_of(name)));
    }
    return result;
}

}  // namespace trovela::yaml
