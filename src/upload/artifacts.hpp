// Finding a flavor's build artifacts and naming them for the server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "delivery/upload_mapping.hpp"
#include "version/version.hpp"

namespace trovela {

// Expands each of `patterns` in order (every "{flavor}" replaced by `flavor`) and collects
// the matches in walk order, duplicates kept. A match whose file name holds a dotted triple
// of numbers but not `semver` (the current X.Y.Z) belongs to another version and is left
// out. A match that cannot be read is reported on standard error as "Warning: glob error: "
// and skipped. Throws "Invalid glob pattern: {}" for a pattern that is not a valid glob.
std::vector<std::string> discover_artifacts(const std::vector<std::string>& patterns,
                                            std::string_view flavor, std::string_view semver);

// The architecture label of an artifact for its remote name, from its whole path: "bundle",
// "windows-x64", "linux-x64", "linux-arm64", "macos-x64", "macos-arm64", "arm64-v8a",
// "armeabi-v7a", "x86_64", "x86" or "universal".
std::string detect_name_architecture(std::string_view path);

// The naming template with its placeholders replaced in this order: {name}, {bundle_id}
// (the name when there is no bundle id), {version}, {semver}, {build} (0 without one),
// {flavor}, {arch}, {ext}, {stem} (the artifact's file name without its extension). When the
// template lacks "{ext}", the artifact's extension is appended unless the name already ends
// with it.
std::string render_remote_name(std::string_view naming_template, std::string_view project_name,
                               const std::optional<std::string>& bundle_id, const Version& version,
                               std::string_view flavor, std::string_view architecture,
                               std::string_view path);

// One mapping per candidate, in order, named by the project's `output_naming`.
std::vector<UploadMapping> build_upload_mappings(const Config& config, std::string_view flavor,
                                                 const Version& version,
                                                 const std::vector<std::string>& candidates);

}  // namespace trovela
