/*
 * Tests the plain text helpers: splitting lines that may end in CR LF, trimming Unicode white
 * space, quoting a word for a POSIX or Windows shell, stripping a UTF-8 byte order mark and
 * replacing every occurrence of a substring.
 */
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
    // A carriage return inside a line stays; only one just before a line feed or at the very end
    // goes, and a final line feed adds no empty piece.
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

TEST(ShellWord, QuotesForThePlatformsShellOnlyWhatNeedsIt)
{
    const struct {
        const char* text;
        const char* posix;
        const char* windows;
    } cases[] = {
        {"qa_2.x-b:1", "qa_2.x-b:1", "qa_2.x-b:1"},
        {"Café ü", "'Café ü'", "\"Café ü\""},
        {"x&calc|y", "'x&calc|y'", "\"x&calc|y\""},
        {"it's \"odd\"", "'it'\\''s \"odd\"'", "^\"it's \\^\"odd\\^\"^\""},
        {"a\"&calc&\"b", "'a\"&calc&\"b'", "^\"a\\^\"^&calc^&\\^\"b^\""},
        {".\\app\\", "'.\\app\\'", "\".\\app\\\\\""},
        {"50% of %PATH%", "'50% of %PATH%'", "^\"50^% of ^%PATH^%^\""},
        {"", "''", "\"\""},
    };
    // POSIX words go in single quotes with each ' written as '\''. Windows words go in double
    // quotes; when they hold a quote or %, the quotes, & and % also get a ^ and inner quotes a
    // backslash, and a trailing backslash is doubled before the closing quote.
    for (const auto& c : cases) {
        EXPECT_EQ(shell_word(c.text, Platform::posix), c.posix) << c.text;
        EXPECT_EQ(shell_word(c.text, Platform::windows), c.windows) << c.text;
    }
}

TEST(TextHelpers, BomAndReplaceAll)
{
    EXPECT_EQ(strip_bom("\xEF\xBB\xBFname: x"), "name: x");
    EXPECT_EQ(strip_bom("name"), "name");
    EXPECT_EQ(replace_all("{v}-{v}", "{v}", "1.0"), "1.0-1.0");
    // An empty search string leaves the text as it was.
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace trovela
