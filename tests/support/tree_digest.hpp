// A fingerprint of a whole folder tree, to show that a command changed nothing in it.
#pragma once

#include <filesystem>
#include <string>

namespace trovela::testing {

// The SHA-256 over every entry below `root` in name order: its relative path, its kind, its
// permission bits and, for a file, its bytes (a link's target for a link). Any file added,
// removed, renamed, rewritten or made executable changes it.
std::string tree_digest(const std::filesystem::path& root);

}  // namespace trovela::testing
