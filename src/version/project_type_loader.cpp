// Finding and loading project type definitions, with inheritance through `extends`.
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/process/platform.hpp"
#include "version/project_type.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// This stands in for the user folder in the "not found" message when no user folder exists.
constexpr std::string_view kNoUserFolder =
    "(no user folder: APPDATA, XDG_CONFIG_HOME and HOME are all unset)";

// A definition is looked up inside the type folders only: a name that leads out of them
// (the project's configuration could otherwise point at any JSON file on the disk) is
// never found.
bool stays_inside_folder(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return false;
    }
    const fs::path path = path_from_utf8(name);
    // A root path or drive prefix ("/x", "C:x") is refused.
    if (path.has_root_path()) {
        return false;
    }
    // Any "." or ".." part is refused, so "../x" fails while a subfolder name such as "sub/x" is
    // still allowed.
    return std::none_of(path.begin(), path.end(),
                        [](const fs::path& part) { return part == ".." || part == "."; });
}

fs::path locate(std::string_view name, const TypeFolders& folders)
{
    // The file name is the name with ".json" appended; a refused name falls through to the same
    // "not found" error as a missing file.
    const fs::path file_name = path_from_utf8(std::string(name) + ".json");
    if (stays_inside_folder(name)) {
        // The user folder wins as soon as the file exists. A broken user file is still loaded and
        // fails; the lookup does not fall back to the system folder.
        if (folders.user && path_exists(*folders.user / file_name)) {
            return *folders.user / file_name;
        }
        if (path_exists(folders.system / file_name)) {
            return folders.system / file_name;
        }
    }
    throw Error(fmt::format("Project type '{}' not found. Looked in:\n  - {}\n  - {}", name,
                            folders.user ? folders.user->string() : std::string(kNoUserFolder),
                            folders.system.string()));
}

ProjectType load_file(const fs::path& path)
{
    // The read is bounded by `kSmallFileLimit`, and each stage's error is wrapped with the file
    // path.
    const std::string text =
        with_context(fmt::format("Failed to read project type file: {}", path.string()),
                     [&] { return read_text_file(path, kSmallFileLimit); });
    return with_context(fmt::format("Failed to parse project type JSON: {}", path.string()),
                        [&] { return parse_project_type(text); });
}

ProjectType merge(ProjectType parent, ProjectType child)
{
    ProjectType result;
    // The name and display name always come from the child; `extends` is never copied, so the
    // merged type has none.
    result.name = std::move(child.name);
    result.display_name = std::move(child.display_name);
    result.description =
        child.description ? std::move(child.description) : std::move(parent.description);
    // A child "patch" counts as unset. For example, a parent "minor" with a child "patch" gives
    // "minor".
    result.default_bump_type = child.default_bump_type == kDefaultBumpTypeOfDefinition
                                   ? std::move(parent.default_bump_type)
                                   : std::move(child.default_bump_type);
    // The version format is inherited whole, never field by field.
    result.version_format =
        child.version_format ? std::move(child.version_format) : std::move(parent.version_format);
    // Version files are merged entry by entry only when both sides have them; otherwise whichever
    // side has them is taken.
    if (!child.version_files || !parent.version_files) {
        result.version_files =
            child.version_files ? std::move(child.version_files) : std::move(parent.version_files);
        return result;
    }
    VersionFiles& mine = *child.version_files;
    VersionFiles& inherited = *parent.version_files;
    VersionFiles files;
    // A child's primary entry replaces the parent's entirely.
    files.primary = mine.primary ? std::move(mine.primary) : std::move(inherited.primary);
    if (!inherited.secondary || !mine.secondary) {
        files.secondary =
            mine.secondary ? std::move(mine.secondary) : std::move(inherited.secondary);
    } else {
        // When both sides have secondary lists, the parent's entries come first, then the child's;
        // for example [A,B] + [C] gives [A,B,C]. Duplicates are kept.
        files.secondary = std::move(inherited.secondary);
        files.secondary->insert(files.secondary->end(), mine.secondary->begin(),
                                mine.secondary->end());
    }
    result.version_files = std::move(files);
    return result;
}

// `name` is kept for the loop message; `file` is the identity compared to detect a loop.
struct ChainLink {
    std::string name;
    fs::path file;
};

ProjectType load_with_parents(std::string_view name, const TypeFolders& folders,
                              std::vector<ChainLink>& chain)
{
    const fs::path path = locate(name, folders);
    std::error_code ignored;
    // Comparing canonical paths catches the same file reached under different names. If
    // canonicalising fails, the path as located is used.
    fs::path identity = fs::weakly_canonical(path, ignored);
    if (ignored) {
        identity = path;
    }
    const bool seen = std::any_of(chain.begin(), chain.end(),
                                  [&](const ChainLink& link) { return link.file == identity; });
    // The link is pushed before the throw, so the message ends on the repeated type, for example
    // "a -> b -> a".
    chain.push_back({std::string(name), identity});
    if (seen) {
        std::string names;
        for (const ChainLink& link : chain) {
            names += names.empty() ? link.name : " -> " + link.name;
        }
        throw Error(fmt::format("Project type inheritance loops: {}", names));
    }
    ProjectType type = load_file(path);
    if (type.extends) {
        // The parent name is copied because `type` is overwritten by the merge below.
        const std::string parent_name = *type.extends;
        ProjectType parent = with_context(
            fmt::format("Failed to load parent type '{}' of {}", parent_name, path.string()),
            [&] { return load_with_parents(parent_name, folders, chain); });
        type = merge(std::move(parent), std::move(type));
    }
    return type;
}

}  // namespace

std::optional<fs::path> user_types_dir()
{
    if (const auto appdata = env_value("APPDATA")) {
        return path_from_utf8(*appdata) / "trovela" / "types";
    }
    if (const auto config_home = env_value("XDG_CONFIG_HOME")) {
        return path_from_utf8(*config_home) / "trovela" / "types";
    }
    if (const auto home = env_value("HOME")) {
        return path_from_utf8(*home) / ".config" / "trovela" / "types";
    }
    return std::nullopt;
}

fs::path system_types_dir()
{
    fs::path folder;
    try {
        // If the executable's location cannot be found, the current directory is used.
        folder = executable_path().parent_path();
    } catch (const Error&) {
        folder = ".";
    }
    const fs::path beside = folder / "types";
    std::error_code ignored;
    // An error while checking counts as "not a directory", so the installed data folder is used
    // instead.
    if (fs::is_directory(beside, ignored)) {
        return beside;
    }
    return installed_data_folder(folder) / "types";
}

TypeFolders default_type_folders()
{
    return {user_types_dir(), system_types_dir()};
}

ProjectType load_project_type(std::string_view name, const TypeFolders& folders)
{
    std::string lookup(name);
    // "cargo+iss" is looked up as "cargo-iss.json".
    std::replace(lookup.begin(), lookup.end(), '+', '-');
    // Each top-level load starts a fresh chain.
    std::vector<ChainLink> chain;
    return load_with_parents(lookup, folders, chain);
}

ProjectType load_project_type(std::string_view name)
{
    return load_project_type(name, default_type_folders());
}

std::optional<ProjectType> try_load_project_type(std::string_view name, const TypeFolders& folders)
{
    try {
        return load_project_type(name, folders);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<ProjectType> try_load_project_type(std::string_view name)
{
    return try_load_project_type(name, default_type_folders());
}

}  // namespace trovela
