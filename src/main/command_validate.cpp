// `trovela validate`: checks the configuration.
#include <algorithm>
#include <filesystem>

#include "config/validate.hpp"
#include "core/files/file.hpp"
#include "main/commands.hpp"
#include "version/project_type.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// The names of the definition files in the type folders, user folder first.
std::vector<std::string> defined_types(const TypeFolders& folders)
{
    // Each folder's .json stems are sorted on their own and then appended unless already present.
    // User names therefore come first, and a name in both folders keeps its user place: user {b,
    // a} and system {a, c} give a, b, c.
    std::vector<std::string> names;
    for (const auto& folder : {folders.user.value_or(fs::path()), folders.system}) {
        std::error_code error;
        std::vector<std::string> found;
        if (!folder.empty()) {
            // The error_code form of the iterator never throws, so a missing or unreadable folder
            // ends the walk and simply contributes nothing.
            for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
                 entry.increment(error)) {
                if (entry->path().extension() == ".json") {
                    found.push_back(entry->path().stem().string());
                }
            }
        }
        std::sort(found.begin(), found.end());
        for (std::string& name : found) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(std::move(name));
            }
        }
    }
    return names;
}

// A type counts as known when it is built in or has a definition file in either folder. Only an
// unknown type gets the list of built-in and defined names to offer instead.
ProjectTypeFacts project_type_facts(std::string_view type)
{
    ProjectTypeFacts facts{std::string(builtin_version_file(type)), true, {}};
    if (std::find(std::begin(kBuiltinTypeNames), std::end(kBuiltinTypeNames), type) !=
        std::end(kBuiltinTypeNames)) {
        return facts;
    }
    // Looked up as the definition loader looks it up.
    const TypeFolders folders = default_type_folders();
    std::string file_name = std::string(type) + ".json";
    // A '+' in the type becomes '-' in the file name, so a type "c++" is looked for as "c--.json",
    // user folder first.
    std::replace(file_name.begin(), file_name.end(), '+', '-');
    if ((folders.user && path_exists(*folders.user / file_name)) ||
        path_exists(folders.system / file_name)) {
        return facts;
    }
    facts.known = false;
    facts.known_types.assign(std::begin(kBuiltinTypeNames), std::end(kBuiltinTypeNames));
    for (std::string& name : defined_types(folders)) {
        facts.known_types.push_back(std::move(name));
    }
    return facts;
}

}  // namespace

void run_validate_command(const Config& config)
{
    validate_config(config, project_type_facts(config.project.type));
}

}  // namespace trovela
