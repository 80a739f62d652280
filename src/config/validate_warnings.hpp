// Warnings of `validate` about settings that load well but are bound to fail later.
#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"

namespace trovela {

// Each function prints one "⚠" line per finding to standard output and nothing else.

// `${VAR}` references of the files that stayed as written because the variable is unset
// (or its value is not UTF-8), where a setting holds them: not the build commands, where
// the shell expands them. Only names written in the files are named, never a value.
void warn_unexpanded_references(const Config& config);
// A project type that is neither built in nor defined; `known_types` lists those that are.
void warn_unknown_project_type(std::string_view type, const std::vector<std::string>& known_types);
// Placeholders of the naming template that nothing replaces.
void warn_unknown_naming_placeholders(std::string_view naming_template);
// An SFTP private key file that is missing or cannot be read.
void warn_unreadable_private_key(const UploadConfig& upload);
// A Discord embed title longer than Discord accepts.
void warn_long_embed_title(const DiscordConfig& discord);

}  // namespace trovela
