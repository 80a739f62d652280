#include "core/text/text.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

using Lines = std::vector<std::string_view>;

TEST(SplitLines, DropsTheCarriageReturnEndingEachPiece)
{
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(split_lines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines("\n"), (Lines{""}));
    EXPECT_EQ(split_lines("a\rb\nc\r"), (Lines{"a\rb", "c"}));
}

TEST(Trim, RemovesUnicodeWhiteSpace)
{
    EXPECT_EQ(trim(" \t x y \r\n"), "x y");
    EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break space, ideographic space
    EXPECT_EQ(trim("ℹ"), "ℹ");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim_start("  a "), "a ");
    EXPECT_EQ(trim_end("  a "), "  a");
}

TEST(TextHelpers, BomAndReplaceAll)
{
    EXPECT_EQ(strip_bom("\xEF\xBB\xBFname: x"), "name: x");
    EXPECT_EQ(strip_bom("name"), "name");
    EXPECT_EQ(replace_all("{v}-{v}", "{v}", "1.0"), "1.0-1.0");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace trovela
