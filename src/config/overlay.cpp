// Layering the local file over the shared configuration, key by key as the field tables
// allow.
#include "config/overlay.hpp"

#include <limits>

#include "config/config_fields.hpp"
#include "config/config_yaml.hpp"
#include "config/yaml_values.hpp"
#include "core/error.hpp"

namespace trovela {

namespace {

// Each value replaces the shared one only when it has the member's type; anything else is
// ignored.
void merge_value(const YAML::Node& value, std::string& target)
{
    if (auto text = yaml::as_text(value)) {
        target = *text;
    }
}

void merge_value(const YAML::Node& value, std::optional<std::string>& target)
{
    if (auto text = yaml::as_text(value)) {
        target = *text;
    }
}

void merge_value(const YAML::Node& value, std::vector<std::string>& target)
{
    if (!value.IsSequence()) {
        return;
    }
    target.clear();
    for (const auto& item : value) {
        // Items that are no scalars (lists, mappings, null) are dropped.
        if (auto text = yaml::as_text(item)) {
            target.push_back(*text);
        }
    }
}

// No mapping-valued key may be overridden, so there is nothing to merge.
static_assert(!any_config_field([](const auto& field) {
    using Section = typename std::remove_cvref_t<decltype(field)>::section_type;
    return field.local != LocalOverride::none &&
           std::holds_alternative<TextMap Section::*>(field.member);
}));

void merge_value(const YAML::Node&, TextMap&) {}

void merge_value(const YAML::Node& value, bool& target)
{
    if (auto flag = yaml::as_bool(value)) {
        target = *flag;
    }
}

template <UnsignedNumber Integer>
void merge_value(const YAML::Node& value, Integer& target)
{
    if (auto number = yaml::as_unsigned(value, std::numeric_limits<Integer>::max())) {
        target = static_cast<Integer>(*number);
    }
}

template <typename Section>
void merge_fields(Section& section, const YAML::Node& local)
{
    for (const Field<Section>& field : fields_of<Section>()) {
        if (field.local == LocalOverride::none) {
            continue;
        }
        const std::string_view key =
            field.local == LocalOverride::by_alias ? field.alias : field.key;
        const YAML::Node value = yaml::member(local, key);
        std::visit([&](auto member) { merge_value(value, section.*member); }, field.member);
    }
}

// One merge per kind of section member.
void merge_section(ProjectConfig& project, const YAML::Node& local, std::string_view)
{
    merge_fields(project, local);
}

// The local file holds secrets and personal values: it may change no flavor key, nor add a
// flavor.
static_assert(!local_may_override<FlavorConfig>());
void merge_section(FlavorMap&, const YAML::Node&, std::string_view) {}

// A section that the shared file lacks is taken from the local file only when it can be read
// whole, and only when the local file may change it at all.
template <typename Section>
void merge_section(std::optional<Section>& section, const YAML::Node& local, std::string_view key)
{
    if constexpr (!local_may_override<Section>()) {
        return;
    }
    if (section) {
        merge_fields(*section, local);
        return;
    }
    try {
        section = parse_section<Section>(local, std::string(key));
    } catch (const Error&) {
        section = std::nullopt;
    }
}

}  // namespace

void merge_overlay(Config& config, const YAML::Node& overlay)
{
    for (const ConfigSection& section : kConfigSections) {
        // A null section, or one that is no mapping, changes nothing.
        const YAML::Node local = yaml::member(overlay, section.key);
        if (!local.IsMap()) {
            continue;
        }
        std::visit([&](auto member) { merge_section(config.*member, local, section.key); },
                   section.member);
    }
}

}  // namespace trovela
