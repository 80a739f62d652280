// The init wizard: a first trovela.yaml for a Flutter project, from a few questions.
#pragma once

#include <filesystem>
#include <string>

#include "core/files/file.hpp"

namespace trovela {

// Looks at the current folder, asks its questions and writes the configuration to
// `config_path`, replacing any file there. A password typed for the SFTP server goes into
// the local configuration file beside it (kept out of git), never into `config_path`.
// Throws the prompts' errors ("not a terminal" among them) before anything is written, and
// Error "Failed to write config to {}" when the file cannot be written.
void run_init_wizard(const std::filesystem::path& config_path);
// The same for a path held as UTF-8 text (core/files/file.hpp says why).
inline void run_init_wizard(const std::string& config_path)
{
    run_init_wizard(path_from_utf8(config_path));
}

}  // namespace trovela
