// Small text helpers shared by the readers and writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/process/platform.hpp"

namespace trovela {

// Splits at "\n"; a "\r" ending a piece is dropped (so CRLF text splits like LF text), and
// a final line break does not start an empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

// Removes Unicode white space (as Unicode's White_Space property defines it) from both ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// `text` without a leading UTF-8 byte-order mark.
std::string_view strip_bom(std::string_view text);
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// ASCII case folding: only A-Z change, so UTF-8 text passes through unchanged.
std::string ascii_lower(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

bool contains(std::string_view text, std::string_view part);

// `text` without any "/" at its end.
std::string_view without_trailing_slashes(std::string_view text);

// Removes spaces and tabs (HTTP's optional white space) from both ends.
std::string_view trim_spaces_and_tabs(std::string_view text);

// `text` as one word of a command line to copy into the platform's shell: as it is when it
// holds only characters no shell treats specially; else in single quotes for a POSIX shell;
// for Windows' cmd in double quotes as the C runtime reads them, each character special to
// cmd escaped with a caret when the word holds a quote or a percent sign.
std::string shell_word(std::string_view text, Platform platform = kHostPlatform);

// A byte count as limits are shown: "4 MiB", "64 KiB", "100 bytes".
std::string size_limit_text(std::size_t bytes);

// Replaces every occurrence of `from` (non-empty) by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// The longest start of `text` (UTF-8) of at most `max_bytes` bytes that does not end
// inside a character.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

// The longest start of `text` (UTF-8) of at most `max_characters` characters.
std::string_view utf8_prefix_characters(std::string_view text, size_t max_characters);

}  // namespace trovela
