// Whole output lines gathered into one text, the way build output is kept and shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trovela {

// Appends the complete lines of `lines` (every one ending with "\n") to `batch`, each with
// a "\r" before its "\n" removed; lines that are not valid UTF-8 are left out. A region that
// is valid UTF-8 and holds no "\r", the usual case, is appended in one piece.
void append_lines(std::string& batch, std::string_view lines);

// The number of "\n" in `text`, eight bytes at a time: a build may print millions of lines,
// and a byte-by-byte count of them costs more than the rest of their handling.
std::uint64_t count_line_feeds(std::string_view text);

}  // namespace trovela
