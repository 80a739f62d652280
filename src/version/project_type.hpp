// Project types: JSON definitions of where a project keeps its version, found by name in a
// user and a system folder, with single inheritance; and the built-in handling used when no
// definition loads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

struct VersionFormat {
    std::string pattern;  // describes the version text; not used for matching
    bool has_build_number = false;
    bool build_always_increments = false;
    std::optional<std::string> example;
};

struct VersionFile {
    std::optional<std::string> path;
    std::optional<std::string> path_glob;  // secondary entries only, when `path` is absent
    std::string read_pattern;
    std::string write_template;                 // every "{version}" becomes the version
    std::optional<std::string> version_format;  // "semver_only": write X.Y.Z
};

struct VersionFiles {
    std::optional<VersionFile> primary;
    std::optional<std::vector<VersionFile>> secondary;
};

inline constexpr std::string_view kDefaultBumpTypeOfDefinition = "patch";

struct ProjectType {
    std::string name;
    std::string display_name;
    std::optional<std::string> description;
    std::optional<std::string> extends;  // always absent once loaded: inheritance is applied
    std::optional<VersionFormat> version_format;
    std::string default_bump_type{kDefaultBumpTypeOfDefinition};
    std::optional<VersionFiles> version_files;
};

// Reads one definition file's text. Throws Error naming the faulty member (duplicate
// members, wrong types, missing required members, null where a default is not "absent").
ProjectType parse_project_type(std::string_view json_text);

// Where definitions are looked for, user folder first.
struct TypeFolders {
    std::optional<std::filesystem::path> user;  // absent when no folder can be named
    std::filesystem::path system;
};

// The user folder: $APPDATA/trovela/types when APPDATA is set (and not empty), else
// $XDG_CONFIG_HOME/trovela/types, else $HOME/.config/trovela/types.
std::optional<std::filesystem::path> user_types_dir();
// The "types" folder beside the executable when it exists, else
// <executable folder>/../share/trovela/types.
std::filesystem::path system_types_dir();
TypeFolders default_type_folders();

// Loads the definition of type `name` ("+" in the name is read as "-"): from the user
// folder when the file exists there (even if it is broken), else from the system folder.
// Resolves `extends` (cycles are refused). Throws Error on any failure; callers treat that
// as "no definition" and use the built-in handling.
ProjectType load_project_type(std::string_view name, const TypeFolders& folders);
ProjectType load_project_type(std::string_view name);
// The definition, or nothing when it cannot be loaded for any reason.
std::optional<ProjectType> try_load_project_type(std::string_view name, const TypeFolders& folders);
std::optional<ProjectType> try_load_project_type(std::string_view name);

// The type names the built-in handling knows; every other name needs a definition file (and
// is read as a Flutter project when there is none).
inline constexpr std::string_view kBuiltinTypeNames[] = {"flutter", "cargo", "cargo+iss",
                                                         "cargo-iss"};

// Built-in handling by exact type name: "Cargo.toml" / "cargo" for "cargo", "cargo+iss" and
// "cargo-iss"; "pubspec.yaml" / "pubspec" for every other name.
std::string_view builtin_version_file(std::string_view type_name);
std::string_view builtin_version_kind(std::string_view type_name);
// True for the types whose bump also rewrites the installer scripts ("cargo+iss",
// "cargo-iss").
bool builtin_updates_installer_scripts(std::string_view type_name);

// The bump kind the release pipeline uses: anything but "build" unchanged; for "build",
// "build" when the definition's format has a build number, else its `default_bump_type`;
// without a definition "patch" for the Cargo types and "build" otherwise.
std::string effective_bump_type(std::string_view requested, std::string_view type_name,
                                const TypeFolders& folders);
std::string effective_bump_type(std::string_view requested, std::string_view type_name);

}  // namespace trovela
