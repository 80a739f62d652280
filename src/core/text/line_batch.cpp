// Gathering whole output lines: one check and one copy for a clean region, line by line
// otherwise.
#include "core/text/line_batch.hpp"

#include "core/text/utf8.hpp"

namespace trovela {

namespace {

// Appends `line` (without its "\n") and "\n", without a trailing "\r"; invalid UTF-8 is
// skipped.
void append_line(std::string& batch, std::string_view line)
{
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (is_valid_utf8(line)) {
        batch.append(line);
        batch.push_back('\n');
    }
}

}  // namespace

void append_lines(std::string& batch, std::string_view lines)
{
    // "\n" never occurs inside a multi-byte sequence, so the region is valid exactly when
    // each of its lines is.
    if (lines.find('\r') == std::string_view::npos && is_valid_utf8(lines)) {
        batch.append(lines);
        return;
    }
    size_t start = 0;
    for (size_t end = lines.find('\n'); end != std::string_view::npos;
         end = lines.find('\n', start)) {
        append_line(batch, lines.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace trovela
