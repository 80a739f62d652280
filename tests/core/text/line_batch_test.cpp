#include "core/text/line_batch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace trovela {
namespace {

TEST(AppendLines, KeepsValidLinesWithoutTheirCarriageReturns)
{
    const struct {
        std::string lines;
        std::string expected;
    } cases[] = {
        {"a\nbb\n\n", "a\nbb\n\n"},
        {"a\r\nb\n", "a\nb\n"},
        {"mid\rline\r\n", "mid\rline\n"},                        // only the one before "\n" goes
        {"ok\n\xE9t\xE9\nlast \xE2\x82\xAC\n", "ok\nlast €\n"},  // the invalid line alone
        {"\xE2\x82\n\xAC\n", ""},  // a character cut by a line feed is invalid on both sides
    };
    for (const auto& c : cases) {
        std::string batch = "kept\n";
        append_lines(batch, c.lines);
        EXPECT_EQ(batch, "kept\n" + c.expected) << c.lines;
    }
}

TEST(CountLineFeeds, CountsExactlyWhateverSurroundsThem)
{
    // Neighbours that a word-at-a-time count could mistake for a line feed: bytes one
    // above it (a borrow from the byte before), with only the top bit different, zero bytes.
    std::string text;
    for (int byte = 0; byte < 256; ++byte) {
        text += '\n';
        text += static_cast<char>(byte);
        text += static_cast<char>(byte ^ 0x80);
    }
    text += std::string("\n\x0B\n\x8A\x0A\x0A\x0B\x00\x09\n", 11);
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i) {
        text += static_cast<char>(random() % 4 == 0 ? '\n' : random() % 256);
    }
    // Every start and length, so that each byte falls at each place of a word and in the
    // tail that is counted byte by byte.
    for (size_t start = 0; start < 16; ++start) {
        for (size_t length = 0; start + length <= text.size(); length += length < 40 ? 1 : 97) {
            const std::string_view part = std::string_view(text).substr(start, length);
            ASSERT_EQ(count_line_feeds(part),
                      static_cast<std::uint64_t>(std::count(part.begin(), part.end(), '\n')))
                << "start " << start << ", length " << length;
        }
    }
}

}  // namespace
}  // namespace trovela
