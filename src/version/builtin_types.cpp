// version: versions and bump rules, project types, the version files and the bump commit.
// The built-in project types and the release pipeline's default bump kind.
#include "version/project_type.hpp"

namespace trovela {

namespace {

bool is_cargo(std::string_view type_name)
{
    return type_name == "cargo" || type_name == "cargo+iss" || type_name == "cargo-iss";
}

}  // namespace

std::string_view builtin_version_file(std::string_view type_name)
{
    return is_cargo(type_name) ? "Cargo.toml" : "pubspec.yaml";
}

std::string_view builtin_version_kind(std::string_view type_name)
{
    return is_cargo(type_name) ? "cargo" : "pubspec";
}

bool builtin_updates_installer_scripts(std::string_view type_name)
{
    return type_name == "cargo+iss" || type_name == "cargo-iss";
}

std::string effective_bump_type(std::string_view requested, std::string_view type_name,
                                const TypeFolders& folders)
{
    if (requested != "build") {
        return std::string(requested);
    }
    if (const auto definition = try_load_project_type(type_name, folders)) {
        if (definition->version_format && definition->version_format->has_build_number) {
            return "build";
        }
        return definition->default_bump_type;
    }
    return is_cargo(type_name) ? "patch" : "build";
}

std::string effective_bump_type(std::string_view requested, std::string_view type_name)
{
    return effective_bump_type(requested, type_name, default_type_folders());
}

}  // namespace trovela
