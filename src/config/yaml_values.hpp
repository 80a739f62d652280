// Typed, strict reading of yaml-cpp nodes.
//
// yaml-cpp resolves no types by itself, so the rules live here: a quoted scalar is always
// text; an integer is a plain decimal, 0x hexadecimal or 0o octal number; a boolean is a
// plain `true` or `false`; a mapping must not repeat a key. Errors name the key by its
// dotted path and give the line and column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace trovela::yaml {

// Lenient conversions used by the overlay: nothing when the node has another type.
// Text is any non-null scalar, as written.
std::optional<std::string> as_text(const YAML::Node& node);
// The value of `key` when `node` is a mapping holding it (its key node in `key_node` when
// asked for), else an undefined node. Unlike node[key], it never changes `node`.
YAML::Node member(const YAML::Node& node, std::string_view key, YAML::Node* key_node = nullptr);
std::optional<std::uint64_t> as_unsigned(const YAML::Node& node, std::uint64_t max);
std::optional<bool> as_bool(const YAML::Node& node);

// Parses `text` as exactly one YAML document; an empty text gives a null node.
// Throws Error with the reader's message.
YAML::Node parse_document(std::string_view text);

// A mapping whose keys are read and checked one at a time. Throws Error when the node is
// not a mapping or holds a key twice; `aliases` lists other spellings of one key.
class MapReader {
public:
    MapReader(const YAML::Node& node, std::string path);

    // The value of `key` (or of one of its aliases), or an undefined node when absent.
    [[nodiscard]] YAML::Node find(std::string_view key,
                                  const std::vector<std::string_view>& aliases = {}) const;

    // The dotted path of `key` below this mapping, for messages.
    [[nodiscard]] std::string path_of(std::string_view key) const;
    [[nodiscard]] const YAML::Node& node() const { return m_node; }
    // The value of `key`; throws Error naming the key when it is absent.
    [[nodiscard]] YAML::Node required(std::string_view key) const;

private:
    YAML::Node m_node;
    std::string m_path;
};

// Throws Error naming the first mapping, at any depth, that holds a key twice.
void check_unique_keys(const YAML::Node& node, const std::string& path);

// Present and not null.
bool is_set(const YAML::Node& node);

// Strict conversions of a value found at `path`; they throw Error on a wrong type.
std::string read_text(const YAML::Node& node, const std::string& path);
std::uint64_t read_unsigned(const YAML::Node& node, const std::string& path, std::uint64_t max);
bool read_bool(const YAML::Node& node, const std::string& path);
std::vector<std::string> read_text_list(const YAML::Node& node, const std::string& path);
// A mapping of text to text, in file order.
std::vector<std::pair<std::string, std::string>> read_text_map(const YAML::Node& node,
                                                               const std::string& path);

}  // namespace trovela::yaml
