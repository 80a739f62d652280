/*
 * Exercises the Regex wrapper over PCRE2 patterns: compiling, named and numbered groups with byte
 * spans, Unicode-aware classes and anchors, searching from an offset, literal replacement and the
 * text of compile errors. Each test compiles patterns with Regex::compile and compares the results
 * of search, is_match, replace_all or find_all with fixed strings.
 */
#include "core/text/regex.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/capture.hpp"

namespace trovela {
namespace {

TEST(Regex, NamedGroupsInBothSyntaxesWithPositions)
{
    // Both the (?<name>) and (?P<name>) spellings must give the same groups and the same results.
    for (const char* pattern : {R"(version: (?<version>\d+\.\d+)(?<rest>x)?)",
                                R"(version: (?P<version>\d+\.\d+)(?P<rest>x)?)"}) {
        const Regex regex = Regex::compile(pattern);
        EXPECT_TRUE(regex.has_group("version"));
        EXPECT_FALSE(regex.has_group("other"));
        EXPECT_EQ(regex.group_count(), 2u);
        const std::string subject = "name: a\nversion: 1.25\n";
        const auto match = regex.search(subject);
        ASSERT_TRUE(match);
        EXPECT_EQ(match->group("version"), "1.25");
        // Spans are byte offsets into the subject: "name: a\n" is 8 bytes and "version: " 9 more,
        // so "1.25" runs from 17 to 21 and the match starts at 8.
        EXPECT_EQ(match->span("version"), (std::pair<size_t, size_t>{17, 21}));
        EXPECT_EQ(match->start(), 8u);
        EXPECT_EQ(match->group("rest"), std::nullopt);  // took no part
        EXPECT_EQ(match->group("missing"), std::nullopt);
        // A group number past group_count() yields nullopt instead of throwing.
        EXPECT_EQ(match->group(5), std::nullopt);
    }
}

TEST(Regex, UnicodeClassesAndAnchors)
{
    const Regex digits = Regex::compile(R"(^(\d+)$)");
    EXPECT_EQ(digits.search("١٢٣")->group(1), "١٢٣");  // Arabic-Indic digits are \d
    EXPECT_FALSE(digits.is_match("12\n"));             // "$" is the very end
    EXPECT_TRUE(Regex::compile(R"(^\s+$)").is_match("\u00a0\u2003"));
    EXPECT_TRUE(Regex::compile(R"(^.$)").is_match("é"));
    // With (?m), ^ and $ match at line borders, so "b" is found at byte 2.
    EXPECT_EQ(Regex::compile("(?m)^b$").search("a\nb\nc")->start(), 2u);
    // The second argument is the byte offset to start at, so the x at 1 is passed over.
    EXPECT_EQ(Regex::compile("x").search("axbx", 2)->start(), 3u);
    // A subject that is not valid UTF-8 throws Error at search time.
    EXPECT_THROW((void)digits.search("\xFF"), Error);
}

TEST(Regex, ReplacesEveryMatchLiterally)
{
    const Regex regex = Regex::compile(R"(#define\s+V\s+"[\d.]+")");
    EXPECT_EQ(regex.replace_all("#define V \"1.0\"\r\n#define  V \"2.0\"\n", "#define V \"$1\""),
              "#define V \"$1\"\r\n#define V \"$1\"\n");
    // Empty matches count: empty at 0, "a" at 1, empty at 2 and empty at 3 give four matches and
    // "-b--b-".
    EXPECT_EQ(Regex::compile("a*").replace_all("bab", "-"), "-b--b-");
    // After an empty match the scan moves on by a whole character, not a byte, so the two-byte é
    // is never split.
    EXPECT_EQ(Regex::compile("x*").replace_all("éé", "-"), "-é-é-");
    EXPECT_EQ(Regex::compile("a*").find_all("bab").size(), 4u);
}

TEST(Regex, CompileErrorsCarryTheLibraryMessage)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(abc", "missing closing parenthesis at offset 4"},
        {"[z-a]", "range out of order in character class at offset 3"},
        {"(?<n>a)(?<n>b)",
         "two named subpatterns have the same name (PCRE2_DUPNAMES not set) at offset 12"},
    };
    for (const auto& [pattern, message] : cases) {
        // The thrown message is the library's own text with the pattern offset appended.
        EXPECT_EQ(testing::failure_message([&] { (void)Regex::compile(pattern); }), message);
    }
}

}  // namespace
}  // namespace trovela
