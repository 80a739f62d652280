#include "interactive/terminal_text.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(DisplayWidth, CountsCellsAndSkipsEscapeSequences)
{
    const std::pair<const char*, size_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"héllo", 5},
        {"e\xCC\x81", 1},  // e with a combining acute accent
        {"名前", 4},
        {"🚀 Run", 6},
        {"⬆️", 1},  // arrow and variation selector
        {"\x1b[1;33m?\x1b[0m x", 3},
        {"✓ → • ℹ", 7},
    };
    for (const auto& [text, width] : cases) {
        EXPECT_EQ(display_width(text), width) << text;
    }
}

}  // namespace
}  // namespace trovela
