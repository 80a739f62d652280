/*
 * Checks that terminal_safe_line and terminal_safe_text swap escape bytes, control characters, C1
 * controls and bytes that are not UTF-8 for U+FFFD, while printable text of any script passes
 * untouched. The two differ only on line feeds, tabs and CR LF: the line form replaces them all,
 * while the text form keeps line feeds and tabs and turns CR LF into a line feed.
 */
#include "core/text/terminal_safe.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

// The UTF-8 encoding of U+FFFD, the replacement character.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string replaced(std::string_view before, std::string_view after)
{
    return std::string(before) + std::string(kReplacement) + std::string(after);
}

TEST(TerminalSafe, ReplacesControlCharactersAndKeepsText)
{
    struct Case {
        std::string input;
        std::string line;  // terminal_safe_line
        std::string text;  // terminal_safe_text
    };
    // Only the ESC and BEL bytes are replaced; the printable "]0;pwned" between them stays.
    const std::string title = replaced("", "]0;pwned") + std::string(kReplacement);
    const std::vector<Case> cases = {
        {"app-arm64 v1.2.3", "app-arm64 v1.2.3", "app-arm64 v1.2.3"},
        {"Zoë ✓ 📦 日本", "Zoë ✓ 📦 日本", "Zoë ✓ 📦 日本"},
        {"\x1b]0;pwned\x07", title, title},                           // window title
        {"a\x1b[2Jb", replaced("a", "[2Jb"), replaced("a", "[2Jb")},  // clear screen
        {"a\x7f"
         "b",
         replaced("a", "b"), replaced("a", "b")},  // DEL
        {"a\xc2\x9b"
         "2Jb",
         replaced("a", "2Jb"), replaced("a", "2Jb")},  // C1 CSI
        {"a\xff\xfe"
         "b",
         replaced("a", std::string(kReplacement) + "b"),
         replaced("a", std::string(kReplacement) + "b")},  // not UTF-8
        {"one\ntwo\tthree", replaced("one", replaced("two", "three")), "one\ntwo\tthree"},
        {"one\r\ntwo", replaced("one", replaced("", "two")), "one\ntwo"},
        {"hidden\rshown", replaced("hidden", "shown"), replaced("hidden", "shown")},
        {std::string("a\0b", 3), replaced("a", "b"), replaced("a", "b")},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal_safe_line(c.input), c.line) << c.input;
        EXPECT_EQ(terminal_safe_text(c.input), c.text) << c.input;
    }
}

}  // namespace
}  // namespace trovela
