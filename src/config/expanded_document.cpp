// Reading a YAML document whose `${VAR}` references are expanded inside its scalars.
#include "config/expanded_document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "config/env_expansion.hpp"
#include "config/yaml_values.hpp"

namespace trovela {

namespace {

// Before parsing, each expandable reference is swapped for a stand-in made of letters and
// digits only: it reads as part of whatever scalar holds it, plain or quoted, in block or
// flow context, just as the reference itself does. After parsing, the stand-ins inside
// scalars are swapped for the values. References to unset variables stay in the text, as
// ever. One variable gets one stand-in, so `&${A}` and `*${A}` still meet.
class StandIns {
public:
    // A stand-in is the tag "Ztrovelaenv<number>n", an index and "e". The number is chosen
    // so that the tag does not occur in `text`; as "Z" begins the tag and nothing else in a
    // stand-in, no text next to a stand-in can form another tag.
    explicit StandIns(std::string_view text)
    {
        for (unsigned number = 0;; ++number) {
            m_tag = fmt::format("Ztrovelaenv{}n", number);
            if (text.find(m_tag) == std::string_view::npos) {
                return;
            }
        }
    }

    std::string stand_in_for(const std::string& name, std::string value)
    {
        size_t index = 0;
        while (index < m_names.size() && m_names[index] != name) {
            ++index;
        }
        if (index == m_names.size()) {
            m_names.push_back(name);
            m_values.push_back(std::move(value));
        }
        return fmt::format("{}{}e", m_tag, index);
    }

    // `scalar` with its stand-ins replaced by their values; nothing when it holds none.
    [[nodiscard]] std::optional<std::string> expand(std::string_view scalar) const
    {
        if (m_values.empty() || scalar.find(m_tag) == std::string_view::npos) {
            return std::nullopt;
        }
        std::string result;
        size_t position = 0;
        for (size_t start = scalar.find(m_tag); start != std::string_view::npos;
             start = scalar.find(m_tag, position)) {
            const size_t digits = start + m_tag.size();
            size_t end = digits;
            size_t index = 0;
            while (end < scalar.size() && scalar[end] >= '0' && scalar[end] <= '9' &&
                   index < m_values.size()) {
                index = index * 10 + static_cast<size_t>(scalar[end] - '0');
                ++end;
            }
            if (end == digits || end >= scalar.size() || scalar[end] != 'e' ||
                index >= m_values.size()) {
                // Not one of ours after all (an escape in a quoted scalar can spell the tag).
                result.append(scalar.substr(position, digits - position));
                position = digits;
                continue;
            }
            result.append(scalar.substr(position, start - position));
            result.append(m_values[index]);
            position = end + 1;
        }
        result.append(scalar.substr(position));
        return result;
    }

private:
    std::string m_tag;
    std::vector<std::string> m_names;
    std::vector<std::string> m_values;
};

std::string_view trim_yaml_space(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The texts a plain scalar reads as null in YAML.
bool is_null_word(std::string_view text)
{
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

void expand_scalars(YAML::Node node, const StandIns& stand_ins, yaml::NodeSet& visited,
                    std::unordered_set<std::string>& unset_seen, ExpandedDocument& document)
{
    if (!visited.insert(node)) {
        return;  // an alias of a node already expanded
    }
    if (node.IsScalar()) {
        for (std::string& name : unexpanded_references(node.Scalar())) {
            if (unset_seen.insert(name).second) {
                document.unset_variables.push_back(std::move(name));
            }
        }
        if (std::optional<std::string> text = stand_ins.expand(node.Scalar())) {
            if (node.Tag() == "?") {
                // A plain scalar reads as it did when the value stood in the text: without
                // white space at its ends, and null when nothing or a null word is left.
                *text = std::string(trim_yaml_space(*text));
            }
            if (node.Tag() == "?" && is_null_word(*text)) {
                node = YAML::Null;
            } else {
                node = *text;
            }
            document.from_environment.insert(node);
        }
    } else if (node.IsSequence()) {
        for (YAML::Node item : node) {
            expand_scalars(item, stand_ins, visited, unset_seen, document);
        }
    } else if (node.IsMap()) {
        for (const auto& entry : node) {
            expand_scalars(entry.first, stand_ins, visited, unset_seen, document);
            expand_scalars(entry.second, stand_ins, visited, unset_seen, document);
        }
    }
}

}  // namespace

ExpandedDocument parse_expanded_document(std::string_view text)
{
    StandIns stand_ins(text);
    const std::string marked =
        replace_references(text, [&](const std::string& name) -> std::optional<std::string> {
            std::optional<std::string> value = env_reference_value(name);
            if (value && value->empty()) {
                return value;  // nothing in the text cannot change its structure
            }
            if (value) {
                return stand_ins.stand_in_for(name, std::move(*value));
            }
            return std::nullopt;
        });
    ExpandedDocument document{yaml::parse_document(marked), {}, {}};
    yaml::NodeSet visited;
    std::unordered_set<std::string> unset_seen;
    expand_scalars(document.root, stand_ins, visited, unset_seen, document);
    return document;
}

}  // namespace trovela
