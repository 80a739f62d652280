// The project's current version, through its definition or the built-in handling.
#include "version/version_files.hpp"
#include "version/version_store.hpp"

namespace trovela {

Version current_version(std::string_view type_name, const TypeFolders& folders)
{
    return VersionStore(std::string(type_name), try_load_project_type(type_name, folders)).read();
}

Version current_version(std::string_view type_name)
{
    return current_version(type_name, default_type_folders());
}

}  // namespace trovela
