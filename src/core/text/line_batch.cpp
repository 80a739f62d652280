// Gathering whole output lines: one check and one copy for a clean region, line by line
// otherwise.
#include "core/text/line_batch.hpp"

#include <cstring>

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

constexpr std::uint64_t kEachByte = 0x0101010101010101U;
constexpr std::uint64_t kLow7Bits = 0x7F7F7F7F7F7F7F7FU;

// The number of zero bytes in `word`, exactly: a byte's top bit ends up set when it is zero
// and in no other case, with no carry from one byte into the next.
unsigned zero_bytes(std::uint64_t word)
{
    const std::uint64_t nonzero = ((word & kLow7Bits) + kLow7Bits) | word;
    const std::uint64_t zero_flags = ~(nonzero | kLow7Bits) >> 7;  // 1 in each zero byte
    return static_cast<unsigned>((zero_flags * kEachByte) >> 56);  // their sum, at most 8
}

}  // namespace

std::uint64_t count_line_feeds(std::string_view text)
{
    std::uint64_t count = 0;
    size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        count += zero_bytes(word ^ (kEachByte * '\n'));
    }
    for (; at < text.size(); ++at) {
        count += text[at] == '\n' ? 1 : 0;
    }
    return count;
}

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
