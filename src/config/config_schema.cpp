// The configuration schema, key by key as the field tables list them.
#include "config/config_schema.hpp"

#include <fmt/format.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "config/config_fields.hpp"
#include "core/error.hpp"
#include "core/json/json_text.hpp"
#include "core/process/platform.hpp"

namespace trovela {

namespace {

using Json = nlohmann::ordered_json;

// A scalar that the reader takes as text: any plain or quoted scalar.
Json text_schema()
{
    return Json{{"type", Json::array({"string", "number", "boolean"})}};
}

// Text that may be null: absent, or the default for a key that has one.
Json text_or_null_schema()
{
    return Json{{"type", Json::array({"string", "number", "boolean", "null"})}};
}

// A number or a boolean may come from one variable, expanded before the value is read.
Json or_variable(Json schema)
{
    return Json{{"anyOf", Json::array({std::move(schema), Json{{"$ref", "#/$defs/variable"}}})}};
}

// The schema of each member type, with its default taken from a new record.
Json value_schema(const std::string& value)
{
    Json schema = text_or_null_schema();
    schema["default"] = value;
    return schema;
}

Json value_schema(const std::optional<std::string>& value)
{
    Json schema = text_or_null_schema();
    if (value) {
        schema["default"] = *value;
    }
    return schema;
}

Json value_schema(const std::vector<std::string>& items)
{
    return Json{{"type", "array"}, {"items", text_schema()}, {"default", items}};
}

Json value_schema(const TextMap& entries)
{
    Json defaults = Json::object();
    for (const auto& [name, value] : entries) {
        defaults[name] = value;
    }
    return Json{{"type", Json::array({"object", "null"})},
                {"additionalProperties", text_schema()},
                {"default", defaults}};
}

Json value_schema(bool flag)
{
    Json schema = or_variable(Json{{"type", "boolean"}});
    schema["default"] = flag;
    return schema;
}

template <UnsignedNumber Integer>
Json value_schema(Integer number)
{
    Json schema = or_variable(Json{
        {"type", "integer"}, {"minimum", 0}, {"maximum", std::numeric_limits<Integer>::max()}});
    schema["default"] = number;
    return schema;
}

// A validator sees the YAML after its quoting is gone: a quoted "${PORT}" is text to the
// reader, which takes a number or a flag only from a plain ${PORT}, and 22.0 is the integer
// 22 to JSON Schema but no whole number to the reader. The words say what the types cannot.
std::string typed_value_note(const Json& schema)
{
    if (!schema.contains("anyOf")) {
        return "";
    }
    return schema["anyOf"][0]["type"] == "integer"
               ? " Written as a whole number (22, not 22.0) or an unquoted ${VAR}; a quoted "
                 "\"${VAR}\" is refused."
               : " Written as true or false or an unquoted ${VAR}; a quoted \"${VAR}\" is "
                 "refused.";
}

bool in_file(LocalOverride local, SchemaOf file)
{
    return file == SchemaOf::config_file || local != LocalOverride::none;
}

template <typename Section>
Json section_schema(std::string_view description, SchemaOf file)
{
    const Section defaults{};
    Json properties = Json::object();
    Json required = Json::array();
    for (const Field<Section>& field : fields_of<Section>()) {
        if (!in_file(field.local, file)) {
            continue;
        }
        Json schema =
            std::visit([&](auto member) { return value_schema(defaults.*member); }, field.member);
        if (field.required) {
            // A required key has a value: no default, and null is no text.
            schema.erase("default");
            if (schema.contains("type") && schema["type"].is_array()) {
                std::erase(schema["type"].get_ref<Json::array_t&>(), Json("null"));
            }
            if (file == SchemaOf::config_file) {
                required.push_back(field.key);
            }
        }
        const std::string description = std::string(field.description) + typed_value_note(schema);
        Json described{{"description", description}};
        described.update(schema);
        // The local file names the naming template by its other name only.
        if (file == SchemaOf::config_file || field.local == LocalOverride::by_key) {
            properties[std::string(field.key)] = described;
        }
        if (!field.alias.empty()) {
            described["description"] =
                fmt::format("{} Another name of {}.", description, field.key);
            properties[std::string(field.alias)] = described;
        }
    }
    Json schema{{"description", description}, {"type", "object"}, {"properties", properties}};
    if (!required.empty()) {
        schema["required"] = required;
    }
    return schema;
}

// A key and its other name are one key: giving both is a duplicate.
template <typename Section>
void forbid_both_names(Json& schema, SchemaOf file)
{
    if (file != SchemaOf::config_file) {
        return;
    }
    Json rules = Json::array();
    for (const Field<Section>& field : fields_of<Section>()) {
        if (!field.alias.empty()) {
            rules.push_back(Json{{"not", {{"required", Json::array({field.key, field.alias})}}}});
        }
    }
    if (!rules.empty()) {
        schema["allOf"] = rules;
    }
}

// One schema per kind of section member: the project is a mapping, the flavors a mapping
// of flavor mappings, the other sections a mapping or null (not configured).
Json section_member_schema(ProjectConfig Config::*, std::string_view description, SchemaOf file)
{
    Json schema = section_schema<ProjectConfig>(description, file);
    forbid_both_names<ProjectConfig>(schema, file);
    return schema;
}

Json section_member_schema(FlavorMap Config::*, std::string_view description, SchemaOf file)
{
    Json flavor = section_schema<FlavorConfig>("A build flavor.", file);
    return Json{{"description", description},
                {"type", Json::array({"object", "null"})},
                {"additionalProperties", flavor}};
}

template <typename Section>
Json section_member_schema(std::optional<Section> Config::*, std::string_view description,
                           SchemaOf file)
{
    Json schema = section_schema<Section>(description, file);
    schema["type"] = Json::array({"object", "null"});
    return schema;
}

// Whether the local file may change something in the section.
bool local_section(ProjectConfig Config::*)
{
    return local_may_override<ProjectConfig>();
}

bool local_section(FlavorMap Config::*)
{
    return false;
}

template <typename Section>
bool local_section(std::optional<Section> Config::*)
{
    return local_may_override<Section>();
}

}  // namespace

std::string config_schema_json(SchemaOf file)
{
    Json properties = Json::object();
    Json required = Json::array();
    for (const ConfigSection& section : kConfigSections) {
        const bool present = std::visit(
            [&](auto member) { return file == SchemaOf::config_file || local_section(member); },
            section.member);
        if (!present) {
            continue;
        }
        properties[std::string(section.key)] = std::visit(
            [&](auto member) { return section_member_schema(member, section.description, file); },
            section.member);
        if (file == SchemaOf::config_file &&
            std::holds_alternative<ProjectConfig Config::*>(section.member)) {
            required.push_back(section.key);
        }
    }
    Json schema{
        {"$schema", "https://json-schema.org/draft/2020-12/schema"},
        {"title", file == SchemaOf::config_file
                      ? "trovela configuration (trovela.yaml)"
                      : "trovela local configuration (trovela.local.yaml)"},
        {"description",
         file == SchemaOf::config_file
             ? "The project, its build flavors, the upload targets, the Discord notification "
               "and the git integration. Keys that trovela does not know are ignored. ${VAR} "
               "in a value is replaced by the environment variable VAR."
             : "Values that must not be shared (passwords, API keys, webhook URLs), laid over "
               "the shared file's. A value of the wrong type is ignored. ${VAR} in a value "
               "is replaced by the environment variable VAR."},
        {"type", "object"},
        {"properties", properties},
    };
    if (!required.empty()) {
        schema["required"] = required;
    }
    schema["$defs"] =
        Json{{"variable",
              {{"description",
                "A reference to an environment variable, replaced by its value. For a number "
                "or true/false it stands unquoted: a quoted one is text."},
               {"type", "string"},
               {"pattern", "^\\$\\{[^}]+\\}$"}}}};
    return pretty_json(schema) + "\n";
}

std::optional<std::filesystem::path> installed_config_schema()
{
    try {
        const std::filesystem::path path =
            (executable_path().parent_path() / ".." / "share" / "trovela" / kConfigSchemaFileName)
                .lexically_normal();
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored)) {
            return path;
        }
    } catch (const Error&) {
        // Without the program's own location there is no installed schema to point at.
    }
    return std::nullopt;
}

}  // namespace trovela
