// Small pieces shared by the version file writers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "version/version.hpp"

namespace trovela {

// `text` with the `length` bytes at `offset` replaced by `replacement`.
std::string replace_range(std::string_view text, size_t offset, size_t length,
                          std::string_view replacement);

// Replaces the file atomically; a failure becomes Error(`failure_message`, system text).
void write_text_or_fail(const std::filesystem::path& path, std::string_view text,
                        const std::string& failure_message);

// Reads a UTF-8 file; a failure becomes Error(`failure_message`, reason).
std::string read_text_or_fail(const std::filesystem::path& path,
                              const std::string& failure_message);

// `text`, found in the file `path`, parsed as a version; a failure names the file:
// Error("Invalid version in PATH", the parser's message).
Version parse_version_of(const std::filesystem::path& path, std::string_view text);

// "  ✓ Updated: PATH", for a file rewritten after the main version file.
void print_updated(std::string_view path);

}  // namespace trovela
