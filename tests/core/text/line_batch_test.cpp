#include "core/text/line_batch.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trovela
