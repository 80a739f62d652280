// interactive: the terminal prompts, the pickers and the init wizard.
// The configuration as the text of a trovela.yaml file, key by key as the field tables list
// them.
#include "interactive/config_document.hpp"

#include <fmt/format.h>

#include "config/config_fields.hpp"
#include "core/text/terminal_safe.hpp"
#include "interactive/yaml_writer.hpp"

namespace trovela {

namespace {

using yaml_out::Mapping;
using yaml_out::Node;
using yaml_out::Null;
using yaml_out::Sequence;

// Each value as its member's type writes it; an absent value is null.
Node value_node(const std::string& text)
{
    return Node(text);
}

Node value_node(const std::optional<std::string>& text)
{
    return text ? Node(*text) : Node(Null{});
}

Node value_node(const std::vector<std::string>& items)
{
    return Sequence(items.begin(), items.end());
}

Node value_node(const TextMap& entries)
{
    Mapping mapping;
    for (const auto& [name, value] : entries) {
        mapping.emplace_back(name, value);
    }
    return mapping;
}

Node value_node(bool flag)
{
    return Node(flag);
}

template <UnsignedNumber Integer>
Node value_node(Integer number)
{
    return Node(std::uint64_t{number});
}

template <typename Section>
Mapping section_node(const Section& section)
{
    Mapping mapping;
    for (const Field<Section>& field : fields_of<Section>()) {
        mapping.emplace_back(
            std::string(field.key),
            std::visit([&](auto member) { return value_node(section.*member); }, field.member));
    }
    return mapping;
}

// One writer per kind of section member.
Node config_section_node(const ProjectConfig& project)
{
    return section_node(project);
}

Node config_section_node(const FlavorMap& flavors)
{
    Mapping mapping;
    for (const auto& [key, flavor] : flavors) {
        mapping.emplace_back(key, section_node(flavor));
    }
    return mapping;
}

template <typename Section>
Node config_section_node(const std::optional<Section>& section)
{
    return section ? Node(section_node(*section)) : Node(Null{});
}

}  // namespace

std::string render_config_file(const Config& config, std::string_view schema)
{
    Mapping root;
    for (const ConfigSection& section : kConfigSections) {
        root.emplace_back(
            std::string(section.key),
            std::visit([&](auto member) { return config_section_node(config.*member); },
                       section.member));
    }
    std::string header(kConfigFileHeader);
    if (!schema.empty()) {
        // After the three comment lines, before the blank line that ends the header.
        header.insert(header.size() - 1, fmt::format("# yaml-language-server: $schema={}\n",
                                                     terminal_safe_line(schema)));
    }
    return header + yaml_out::write_document(root);
}

}  // namespace trovela
