// Reading the configuration document into Config, strictly.
#pragma once

#include <string_view>

#include <yaml-cpp/yaml.h>

#include "config/config.hpp"

namespace trovela {

// Parses the whole document, `${VAR}` references expanded inside its scalars. Throws Error
// with the reader's message, which names the key.
Config parse_config(std::string_view text);

// Reads one section as a whole, with its required keys and defaults; `path` names it in
// messages. Throws Error when the section is incomplete or has wrong types.
UploadConfig parse_upload_section(const YAML::Node& node, const std::string& path);
DiscordConfig parse_discord_section(const YAML::Node& node, const std::string& path);
StowlineConfig parse_stowline_section(const YAML::Node& node, const std::string& path);

}  // namespace trovela
