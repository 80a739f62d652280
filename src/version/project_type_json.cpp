// Reading a project type definition from its JSON text.
#include "core/json/strict_json.hpp"
#include "version/project_type.hpp"

namespace trovela {

namespace {

// Only `read_pattern` and `write_template` are required here. `path` and `path_glob` are both
// optional, and nothing checks that either one is present.
VersionFile read_version_file(const JsonRecord& record)
{
    VersionFile file;
    file.path = record.optional_string("path");
    file.path_glob = record.optional_string("path_glob");
    file.read_pattern = record.required_string("read_pattern");
    file.write_template = record.required_string("write_template");
    file.version_format = record.optional_string("version_format");
    return file;
}

VersionFormat read_version_format(const JsonRecord& record)
{
    // `pattern` is required, and the two flags are false when their members are absent.
    VersionFormat format;
    format.pattern = record.required_string("pattern");
    format.has_build_number = record.bool_or("has_build_number", false);
    format.build_always_increments = record.bool_or("build_always_increments", false);
    format.example = record.optional_string("example");
    return format;
}

VersionFiles read_version_files(const JsonRecord& record)
{
    VersionFiles files;
    if (const auto primary = record.optional_record("primary")) {
        files.primary = read_version_file(*primary);
    }
    if (const nlohmann::json* secondary = record.optional_array("secondary")) {
        // An empty array still gives a present, empty list, which is different from an absent
        // `secondary`.
        files.secondary.emplace();
        // Each element is read with its own member path (the element index under "secondary"), so
        // an error names the faulty element.
        const std::string path = record.member_path("secondary");
        for (size_t i = 0; i < secondary->size(); ++i) {
            files.secondary->push_back(
                read_version_file(JsonRecord((*secondary)[i], json_element_path(path, i))));
        }
    }
    return files;
}

}  // namespace

ProjectType parse_project_type(std::string_view json_text)
{
    // The whole text must be strict JSON with a top-level object. `name` and `display_name` are
    // the only top-level members that are required.
    const nlohmann::json value = parse_strict_json(json_text);
    const JsonRecord record(value);
    ProjectType type;
    type.name = record.required_string("name");
    type.display_name = record.required_string("display_name");
    type.description = record.optional_string("description");
    // `extends` is stored as written; the loader resolves it and merges the parent in.
    type.extends = record.optional_string("extends");
    if (const auto format = record.optional_record("version_format")) {
        type.version_format = read_version_format(*format);
    }
    // An absent member gives "patch". A definition that states "patch" explicitly is therefore
    // indistinguishable from one that leaves it out.
    type.default_bump_type = record.string_or("default_bump_type", kDefaultBumpTypeOfDefinition);
    if (const auto files = record.optional_record("version_files")) {
        type.version_files = read_version_files(*files);
    }
    return type;
}

}  // namespace trovela
