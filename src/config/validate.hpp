// The `validate` check of a loaded configuration.
#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"

namespace trovela {

// What validation needs to know of the project's type; the caller looks it up, as project
// types lie above this layer.
struct ProjectTypeFacts {
    // The built-in version file of the type, taken from the current folder.
    std::string version_file;
    // False when the type is neither built in nor defined; `known_types` then lists those.
    bool known = true;
    std::vector<std::string> known_types;
};

// Checks `config` for the faults that would stop a release halfway, printing a line per
// passed check and warnings for switched-off parts and for settings bound to fail later,
// and throws Error at the first failed check.
void validate_config(const Config& config, const ProjectTypeFacts& project_type);

}  // namespace trovela
