// The project's current version, through its definition or the built-in handling.
#include "version/version_files.hpp"

namespace trovela {

Version current_version(std::string_view type_name, const TypeFolders& folders)
{
    if (const auto definition = try_load_project_type(type_name, folders)) {
        return read_primary_version(*definition);
    }
    return read_builtin_version(type_name);
}

Version current_version(std::string_view type_name)
{
    return current_version(type_name, default_type_folders());
}

}  // namespace trovela
