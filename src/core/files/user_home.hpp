// The user's home folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace trovela {

// $HOME when it is set and not empty, else the home folder of the user database entry.
// Throws Error("Cannot determine the home folder") when neither is known.
std::filesystem::path home_directory();

// The folder where programs keep the user's state between runs: $XDG_STATE_HOME when it is
// set to an absolute path, else ~/.local/state (on Windows %LOCALAPPDATA%). Throws as
// `home_directory` does.
std::filesystem::path user_state_directory();

// `path` with a leading "~/" (or a lone "~") replaced by the home folder; other paths are
// returned unchanged.
std::filesystem::path expand_home(std::string_view path);

}  // namespace trovela
