// How the release server files an artifact: its architecture label and its platform, both
// guessed from the local file name (the server keeps builds of several operating systems).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovela {

// The architecture label from the local file's name (its last path component), by rules
// tried in order, case-sensitive: ".aab" is "bundle"; installers and "-linux-x64"-like
// names give "windows-x64", "linux-x64", "linux-arm64", "macos-x64", "macos-arm64"; any other
// ".exe" "windows-x64"; then Android ABIs, "x86_64" (also any "x64"), "x86", "arm64";
// otherwise "universal".
std::string server_architecture(std::string_view local_path);

// `configured` verbatim when set; otherwise the platform from the lower-cased local path:
// by extension (android, ios, windows, macos, linux), then by markers such as "-linux-",
// "-macos-", "-win-"; otherwise "unknown".
std::string server_platform(std::string_view local_path,
                            const std::optional<std::string>& configured);

}  // namespace trovela
