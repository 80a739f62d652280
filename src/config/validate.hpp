// The `validate` check of a loaded configuration.
#pragma once

#include <string_view>

#include "config/config.hpp"

namespace trovela {

// Checks `config` for the faults that would stop a release halfway, printing a line per
// passed check and warnings for switched-off parts, and throws Error at the first failed
// check. `version_file` is the built-in version file of the project's type, taken from the
// current folder (the caller looks it up, as the project type table lies above this layer).
void validate_config(const Config& config, std::string_view version_file);

}  // namespace trovela
