// A small YAML writer for the files the wizard creates: block style, lists at the
// indentation of their key, and every string in the simplest style that reads back as the
// same text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace trovela::yaml_out {

struct Node;
using Mapping = std::vector<std::pair<std::string, Node>>;  // written in this order
using Sequence = std::vector<Node>;
struct Null {};

struct Node {
    std::variant<Null, bool, std::uint64_t, std::string, Sequence, Mapping> value;

    Node() = default;
    Node(Null) {}
    Node(bool flag) : value(flag) {}
    Node(std::uint64_t number) : value(number) {}
    Node(std::string text) : value(std::move(text)) {}
    Node(std::string_view text) : value(std::string(text)) {}
    Node(const char* text) : value(std::string(text)) {}
    Node(Sequence items) : value(std::move(items)) {}
    Node(Mapping entries) : value(std::move(entries)) {}
};

enum class ScalarStyle { plain, single_quoted, double_quoted, literal };

// The style `text` is written in: plain unless a reader could take it for something else
// (null, a boolean, a number, a date) or plain style cannot hold it (indicators at the
// start, ": " or " #" inside, white space at either end); then single-quoted. A string with
// line breaks is a literal block (double-quoted when it is a mapping key or a literal
// block cannot keep it exactly); characters that YAML does not allow unescaped need
// double quotes.
ScalarStyle scalar_style(std::string_view text, bool is_key = false);

// `text` as a single-line scalar in `style` (plain, single- or double-quoted).
std::string quoted(std::string_view text, ScalarStyle style);

// The mapping as a block-style document, each line ending with "\n"; an empty mapping
// gives "{}\n".
std::string write_document(const Mapping& root);

}  // namespace trovela::yaml_out
