// Reading a project's version out of its version files and writing a new one back.
//
// Files are read whole as UTF-8 and replaced atomically; only the version text changes, every
// other byte (line endings, a byte-order mark) stays. Line-by-line searches ignore a leading
// byte-order mark and a carriage return before each line feed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "version/file_edit.hpp"
#include "version/project_type.hpp"
#include "version/version.hpp"

namespace trovela {

// A version found in a file: the file's whole text, the version, and the byte range of the
// version text within the file, where a rewrite puts the new version.
struct FoundVersion {
    std::string text;
    Version version;
    size_t offset = 0;
    size_t length = 0;
};

// Cargo.toml: the first `version = "X.Y.Z"` line (a trailing comment allowed) of the
// [package] table, else of the [workspace.package] table; other tables never count.
FoundVersion find_cargo_version(const std::filesystem::path& path);
Version read_cargo_version(const std::filesystem::path& path);
// The file with `new_version` (X.Y.Z) where `found` says the version stands; the version
// line alone (a bump also plans the workspace around it).
PlannedEdit cargo_version_edit(const std::filesystem::path& path, const FoundVersion& found,
                               const Version& new_version);
// Puts `new_version` (X.Y.Z) where `found` says the version stands, and writes the file.
void set_cargo_version(const std::filesystem::path& path, const FoundVersion& found,
                       const Version& new_version);

// pubspec.yaml: the first `version: X.Y.Z+B` line (quotes and a trailing comment allowed),
// else the first such key anywhere in the text. A version without a build number is not
// found.
FoundVersion read_pubspec_version(const std::filesystem::path& path);
// The file with `new_version` (full form) where `found` says the version stands.
PlannedEdit pubspec_version_edit(const std::filesystem::path& path, const FoundVersion& found,
                                 const Version& new_version);
// Puts `new_version` (full form) where `found` says the version stands, and writes the file.
void write_pubspec_version(const std::filesystem::path& path, const FoundVersion& found,
                           const Version& new_version);
// Reads the file and rewrites its version.
void set_pubspec_version(const std::filesystem::path& path, const Version& new_version);

// `kind` "cargo" reads Cargo.toml, any other kind a pubspec.
Version read_builtin_version(const std::filesystem::path& path, std::string_view kind);
// The version in the built-in version file of project type `type_name`.
Version read_builtin_version(std::string_view type_name);

// The first line where `pattern` matches with its group "version" taking part, else one
// match over the whole text; the group's text is parsed as a version.
FoundVersion read_version_with_pattern(const std::filesystem::path& path, std::string_view pattern);
inline FoundVersion read_version_with_pattern(const std::string& path, std::string_view pattern)
{
    return read_version_with_pattern(path_from_utf8(path), pattern);
}

// The primary entry of a definition; throws "No primary version file defined" or
// "No path in primary version file".
const VersionFile& primary_version_file(const ProjectType& type);
Version read_primary_version(const ProjectType& type);
// Rewrites the primary file, whose text and old version are `found`: the entry's template
// rendered with the old version is searched literally (full form, else three-number form)
// and replaced by the template rendered with the new version.
PlannedEdit plan_primary_version(const VersionFile& entry, const FoundVersion& found,
                                 const Version& new_version);
void write_primary_version(const VersionFile& entry, const FoundVersion& found,
                           const Version& new_version);
void set_primary_version(const ProjectType& type, const Version& new_version);

// Compiles the glob pattern of every secondary entry, so that a bad one is found before any
// file is written; throws what `update_secondary_files` would.
void check_secondary_patterns(const ProjectType& type);

// Adds to `edits` the rewrite of each secondary file of the definition that exists and
// matches its read pattern (working on the planned text of a file already in `edits`).
void plan_secondary_files(const ProjectType& type, const Version& new_version, PlannedEdits& edits);
// The rewrites of a definition's files: the primary file, whose text and old version are
// `primary_found`, then its secondary files (a file named twice is rewritten once, with both
// changes).
std::vector<PlannedEdit> plan_definition_files(const ProjectType& type,
                                               const FoundVersion& primary_found,
                                               const Version& new_version);
// Plans the secondary files, then writes them, printing an "Updated" line per changed file.
// A read or pattern failure leaves every file as it was.
void update_secondary_files(const ProjectType& type, const Version& new_version);

// The rewrites of the ".iss" scripts in the folder "installer": every MyAppVersion define
// takes the three-number form of `new_version`, and in the [Setup] section an AppVersion or
// VersionInfoVersion line that holds `old_version` literally takes the new one
// (VersionInfoVersion keeps a fourth number).
std::vector<PlannedEdit> plan_installer_scripts(const Version& old_version,
                                                const Version& new_version);

// The current version of a project of type `type_name`: through its definition when one
// loads, else from the built-in version file of the type.
Version current_version(std::string_view type_name, const TypeFolders& folders);
Version current_version(std::string_view type_name);

}  // namespace trovela
