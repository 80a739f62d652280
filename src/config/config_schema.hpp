// The JSON Schema (draft 2020-12) of the configuration files, written from the field
// tables, for editors that check and complete YAML.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trovela {

// Which file the schema describes: the shared file, or the local file beside it, whose keys
// are all optional and are only those that it may override.
enum class SchemaOf { config_file, local_file };

// The schema as indented JSON text with a closing line break. Every section and key has
// its type, its default and its description; integers their range; a text may hold
// `${VAR}` references, and so may a number or a boolean written as one reference alone.
std::string config_schema_json(SchemaOf file);

// The schema file's name, as installed beside the program's data.
inline constexpr const char* kConfigSchemaFileName = "trovela.schema.json";
inline constexpr const char* kLocalConfigSchemaFileName = "trovela.local.schema.json";

// The installed schema of the shared file, <executable folder>/../share/trovela/
// trovela.schema.json, when it is there: what the wizard's file points editors at.
std::optional<std::filesystem::path> installed_config_schema();

}  // namespace trovela
