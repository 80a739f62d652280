// Reading the configuration document into Config, strictly, key by key as the field tables
// describe them.
#include "config/config_yaml.hpp"

#include <limits>

#include "config/config_fields.hpp"
#include "config/expanded_document.hpp"
#include "config/yaml_values.hpp"

namespace trovela {

namespace {

// Each value is read by the type of its member. An absent key keeps the member's default;
// null counts as absent for text, lists and mappings, but not for booleans and integers,
// which must be given as such when the key is there.
void read_value(const YAML::Node& node, const std::string& path, bool required, std::string& target)
{
    if (required || yaml::is_set(node)) {
        target = yaml::read_text(node, path);
    }
}

void read_value(const YAML::Node& node, const std::string& path, bool /*required*/,
                std::optional<std::string>& target)
{
    if (yaml::is_set(node)) {
        target = yaml::read_text(node, path);
    }
}

void read_value(const YAML::Node& node, const std::string& path, bool required,
                std::vector<std::string>& target)
{
    if (required || node.IsDefined()) {
        target = yaml::read_text_list(node, path);
    }
}

void read_value(const YAML::Node& node, const std::string& path, bool required, TextMap& target)
{
    if (required || yaml::is_set(node)) {
        target = yaml::read_text_map(node, path);
    }
}

void read_value(const YAML::Node& node, const std::string& path, bool /*required*/, bool& target)
{
    if (node.IsDefined()) {
        target = yaml::read_bool(node, path);
    }
}

template <UnsignedNumber Integer>
void read_value(const YAML::Node& node, const std::string& path, bool /*required*/, Integer& target)
{
    if (node.IsDefined()) {
        target = static_cast<Integer>(
            yaml::read_unsigned(node, path, std::numeric_limits<Integer>::max()));
    }
}

template <typename Section>
Section read_fields(const yaml::MapReader& map)
{
    Section section;
    for (const Field<Section>& field : fields_of<Section>()) {
        std::vector<std::string_view> aliases;
        if (!field.alias.empty()) {
            aliases.push_back(field.alias);
        }
        const YAML::Node node =
            field.required ? map.required(field.key) : map.find(field.key, aliases);
        const std::string path = map.path_of(field.key);
        std::visit([&](auto member) { read_value(node, path, field.required, section.*member); },
                   field.member);
    }
    return section;
}

// Names of the `env` entries of a flavor whose value took in an environment variable.
std::vector<std::string> env_names_from_environment(const YAML::Node& env,
                                                    const yaml::NodeSet& from_environment)
{
    std::vector<std::string> names;
    if (env.IsMap()) {
        for (const auto& entry : env) {
            if (from_environment.contains(entry.second)) {
                names.push_back(entry.first.Scalar());
            }
        }
    }
    return names;
}

FlavorConfig parse_flavor(const YAML::Node& node, const std::string& path,
                          const yaml::NodeSet& from_environment)
{
    const yaml::MapReader map(node, path);
    FlavorConfig flavor = read_fields<FlavorConfig>(map);
    flavor.env_from_environment = env_names_from_environment(map.find("env"), from_environment);
    return flavor;
}

// One reader per kind of section member; `key` names the section in the document.
void read_section(const yaml::MapReader& root, const ExpandedDocument&, std::string_view key,
                  ProjectConfig& target)
{
    target = parse_section<ProjectConfig>(root.required(key), std::string(key));
}

void read_section(const yaml::MapReader& root, const ExpandedDocument& document,
                  std::string_view key, FlavorMap& target)
{
    const YAML::Node node = root.find(key);
    if (!yaml::is_set(node)) {
        return;
    }
    const yaml::MapReader map(node, std::string(key));
    for (const auto& entry : node) {
        const std::string name = yaml::read_text(entry.first, map.path_of("<key>"));
        target.emplace_back(
            name, parse_flavor(entry.second, map.path_of(name), document.from_environment));
    }
}

// An optional section: absent or null means not configured.
template <typename Section>
void read_section(const yaml::MapReader& root, const ExpandedDocument&, std::string_view key,
                  std::optional<Section>& target)
{
    const YAML::Node node = root.find(key);
    if (yaml::is_set(node)) {
        target = parse_section<Section>(node, std::string(key));
    }
}

}  // namespace

template <typename Section>
Section parse_section(const YAML::Node& node, const std::string& path)
{
    return read_fields<Section>(yaml::MapReader(node, path));
}

template ProjectConfig parse_section(const YAML::Node&, const std::string&);
template UploadConfig parse_section(const YAML::Node&, const std::string&);
template StowlineConfig parse_section(const YAML::Node&, const std::string&);
template DiscordConfig parse_section(const YAML::Node&, const std::string&);
template GitConfig parse_section(const YAML::Node&, const std::string&);

Config parse_config(std::string_view text)
{
    const ExpandedDocument document = parse_expanded_document(text);
    const yaml::MapReader root(document.root, "");
    Config config;
    for (const ConfigSection& section : kConfigSections) {
        std::visit([&](auto member) { read_section(root, document, section.key, config.*member); },
                   section.member);
    }
    config.unset_variables = document.unset_variables;
    return config;
}

}  // namespace trovela
