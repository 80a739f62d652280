// Loading trovela.yaml with its local overlay.
#pragma once

#include <filesystem>

#include "config/config.hpp"

namespace trovela {

// The local file beside `main_path`: "{stem}.local.{ext}" ("trovela" and "yaml" stand in
// for a missing stem or extension).
std::filesystem::path local_config_path(const std::filesystem::path& main_path);

// Reads the main file, parses it strictly with `${VAR}` references expanded inside its
// scalars, then layers the local file over it when one exists and keeps that file ignored
// by git. Throws Error:
// "Failed to read config file: {}", "Failed to parse config YAML", "Failed to read local
// config: {}" or "Failed to parse local config YAML", each with its cause.
Config load_config(const std::filesystem::path& main_path);

// Whether loading may add the local file to `.gitignore`: a dry run and a run that checks
// its destinations first change nothing before they know more.
enum class LocalFileUpkeep { now, later };
Config load_config(const std::filesystem::path& main_path, LocalFileUpkeep upkeep);
// The `.gitignore` upkeep that `load_config` skipped with `LocalFileUpkeep::later`.
void keep_local_config_ignored(const std::filesystem::path& main_path);

}  // namespace trovela
