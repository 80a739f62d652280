// Reading the configuration document into Config, strictly.
#pragma once

#include <string>
#include <string_view>

#include <yaml-cpp/yaml.h>

#include "config/config.hpp"

namespace trovela {

// Parses the whole document, `${VAR}` references expanded inside its scalars. Throws Error
// with the reader's message, which names the key.
Config parse_config(std::string_view text);

// Reads one section record (ProjectConfig, UploadConfig, StowlineConfig, DiscordConfig or
// GitConfig) as a whole, with its required keys and defaults; `path` names it in messages.
// Throws Error when the section is incomplete or has wrong types.
template <typename Section>
Section parse_section(const YAML::Node& node, const std::string& path);

}  // namespace trovela
