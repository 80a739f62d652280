/*
 * Checks glob expansion and pattern compiling. The GlobWalk fixture builds a small tree in a
 * temporary folder and changes into it, and matches_of turns expand_glob's items into their paths
 * while failing on any error item. The walk cases pin matching rules and order: byte order within
 * a folder, each entry before what lies below it. They also cover "**" recursion and its refusal
 * to follow links. GlobPattern is tested apart for invalid patterns, single-component matching and
 * the separator it splits at, and the last test shows unreadable entries reported as items while
 * the walk goes on.
 */
#include "core/files/glob.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/error.hpp"
#include "support/capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::ScopedChdir;
using testing::TempDir;

std::vector<std::string> matches_of(std::string_view pattern)
{
    std::vector<std::string> paths;
    // Every item must be a match; an error item fails the test and prints its message.
    for (const GlobItem& item : expand_glob(pattern)) {
        EXPECT_TRUE(item.is_match()) << item.error;
        paths.push_back(item.path);
    }
    return paths;
}

class GlobWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The set includes a capital to show byte order, a dot file, nested folders, a folder
        // literally named "[x]" and non-ASCII names.
        for (const char* file :
             {"z.txt", "a.txt", "B.txt", ".env", "build/app-prod-1.2.3.apk", "build/app-dev.apk",
              "build/.hidden.apk", "build/sub/app-prod-x.apk", "build/sub/deep/app-prod-y.apk",
              "build/sub/notes.md", "ab/x.apk", "ab/sub/y.apk", "b1/x.apk", "b2/x.apk", "é/ü.txt",
              "[x]/lit.txt"}) {
            m_dir.write(file, "x");
        }
    }

    TempDir m_dir;
    ScopedChdir m_chdir{m_dir.path()};
};

TEST_F(GlobWalk, ExpandsWildcardsInWalkOrder)
{
    struct Case {
        std::string pattern;
        std::vector<std::string> expected;
    };
    // "?" takes "é" as one character, "[!1]" and "[^1-1]" both negate, "[[]" is a class holding
    // "[", and a "]" right after "[" is a member. Matching is case-sensitive, "./" is kept while
    // "//" collapses, and a pattern through a file or an empty pattern yields nothing.
    const std::vector<Case> cases = {
        // "*" takes dot files too; byte order puts capitals first.
        {"*.txt", {"B.txt", "a.txt", "z.txt"}},
        {"*", {".env", "B.txt", "[x]", "a.txt", "ab", "b1", "b2", "build", "z.txt", "é"}},
        {"?.txt", {"B.txt", "a.txt", "z.txt"}},
        {"?/ü.txt", {"é/ü.txt"}},
        {"*.TXT", {}},
        {"b[12]/x.apk", {"b1/x.apk", "b2/x.apk"}},
        {"b[!1]/x.apk", {"b2/x.apk"}},
        {"b[^1-1]/*", {"b2/x.apk"}},
        {"[[]x]/*", {"[x]/lit.txt"}},
        {"[]a]*.txt", {"a.txt"}},
        {"build/app-*.apk", {"build/app-dev.apk", "build/app-prod-1.2.3.apk"}},
        {"build/*.apk", {"build/.hidden.apk", "build/app-dev.apk", "build/app-prod-1.2.3.apk"}},
        // An entry comes before what lies below it; "**" may match no folder at all.
        {"build/**/app-prod-*.apk",
         {"build/app-prod-1.2.3.apk", "build/sub/app-prod-x.apk", "build/sub/deep/app-prod-y.apk"}},
        {"**/x.apk", {"ab/x.apk", "b1/x.apk", "b2/x.apk"}},
        {"**/sub/*.apk", {"ab/sub/y.apk", "build/sub/app-prod-x.apk"}},
        {"build/**",
         {"build/.hidden.apk", "build/app-dev.apk", "build/app-prod-1.2.3.apk", "build/sub",
          "build/sub/app-prod-x.apk", "build/sub/deep", "build/sub/deep/app-prod-y.apk",
          "build/sub/notes.md"}},
        {"./build//sub/*.md", {"./build/sub/notes.md"}},
        {"missing/**/*.apk", {}},
        {"build/app-dev.apk/*", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The pattern is printed on failure to name the case.
        EXPECT_EQ(matches_of(c.pattern), c.expected) << c.pattern;
    }
}

TEST_F(GlobWalk, AbsolutePatternsKeepTheirForm)
{
    const std::string base = m_dir.path().string();
    // An absolute pattern yields absolute paths with the same prefix.
    EXPECT_EQ(matches_of(base + "/b?/*.apk"),
              (std::vector<std::string>{base + "/b1/x.apk", base + "/b2/x.apk"}));
}

TEST_F(GlobWalk, DoubleStarDoesNotFollowLinksButNamedComponentsDo)
{
    // "up" points back to build, a loop that "**" would walk without end if it followed links.
    fs::create_directory_symlink("..", m_dir.path() / "build/sub/up");
    fs::create_directory_symlink("build/sub", m_dir.path() / "linked");
    // The loop through "up" is not walked by "**".
    EXPECT_EQ(matches_of("**/notes.md"), (std::vector<std::string>{"build/sub/notes.md"}));
    EXPECT_EQ(matches_of("linked/*.md"), (std::vector<std::string>{"linked/notes.md"}));
    EXPECT_EQ(matches_of("build/sub/up/app-d*"),
              (std::vector<std::string>{"build/sub/up/app-dev.apk"}));
    // "linked" is followed because it is named, but "**" under it still finds only notes.md, with
    // nothing through "up".
    EXPECT_EQ(matches_of("linked/**/*.md"), (std::vector<std::string>{"linked/notes.md"}));
}

TEST(GlobPattern, RejectsInvalidPatternsWithTheFault)
{
    struct Case {
        std::string pattern;
        std::string message;
    };
    // Offsets are zero-based byte positions of the fault. "[!]" stays unclosed because a "]" right
    // after "!" is a member, and NUL is shown as \0 in the message.
    const std::vector<Case> cases = {
        {"build/[ab", "unclosed character class at offset 6 in 'build/[ab'"},
        {"[!]", "unclosed character class at offset 0 in '[!]'"},
        {"a**/b", "'**' must be a whole path component at offset 1 in 'a**/b'"},
        {"x/***", "'**' must be a whole path component at offset 2 in 'x/***'"},
        {"[z-a]", "invalid character range at offset 1 in '[z-a]'"},
        // A NUL would cut the path short: "build" would name itself without end.
        {std::string("build/\0/*.apk", 13), "NUL character at offset 6 in 'build/\\0/*.apk'"},
        {std::string("*\0", 2), "NUL character at offset 1 in '*\\0'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing::failure_message([&] { (void)GlobPattern::compile(c.pattern); }),
                  c.message);
    }
}

TEST(GlobPattern, MatchesSingleComponents)
{
    struct Case {
        std::string pattern;
        std::string name;
        bool expected;
    };
    // Ranges compare whole characters such as à to é, a "-" at either edge of a class is literal,
    // and the invalid byte 0xFF still counts as one character for "*" and "?".
    const std::vector<Case> cases = {
        {"*a*b*c", "xaybzc", true}, {"*a*b*c", "xaybzcb", false},
        {"a*", "a", true},          {"*.apk", ".apk", true},
        {"?", "é", true},           {"??", "é", false},
        {"[à-é]x", "èx", true},     {"[!à-é]x", "èx", false},
        {"[-a]", "-", true},        {"[a-]", "-", true},
        {"*x", "\xFFx", true},      {"?", "\xFF", true},
    };
    for (const Case& c : cases) {
        const GlobPattern pattern = GlobPattern::compile(c.pattern);
        // Without a separator each pattern is a single component.
        ASSERT_EQ(pattern.components().size(), 1u);
        EXPECT_EQ(pattern.components()[0].matches(c.name), c.expected)
            << c.pattern << " vs " << c.name;
    }
}

// Windows patterns are split at "\\" once every "/" has become one.
TEST(GlobPattern, SplitsAtTheSeparatorItIsGiven)
{
    // With "\\" as separator this splits into four components, the third being "**".
    const GlobPattern native = GlobPattern::compile(R"(build\app\**\app-*.apk)", '\\');
    ASSERT_EQ(native.components().size(), 4u);
    EXPECT_EQ(native.components()[0].literal, "build");
    EXPECT_EQ(native.components()[2].kind, GlobComponent::Kind::recursive);
    EXPECT_TRUE(native.components()[3].matches("app-prod.apk"));
    EXPECT_FALSE(native.absolute());
    // A leading separator makes the pattern absolute.
    EXPECT_TRUE(GlobPattern::compile(R"(\dist\*.zip)", '\\').absolute());
    // A "/" is an ordinary character of a name there, and a backslash one here.
    EXPECT_EQ(GlobPattern::compile("a/b", '\\').components().size(), 1u);
    EXPECT_EQ(GlobPattern::compile(R"(a\b)").components().size(), 1u);
}

TEST_F(GlobWalk, ReportsWhatCannotBeReadAndGoesOn)
{
    // A name longer than a file system allows cannot be looked up: reported, the walk goes on.
    const std::string long_name(300, 'n');
    // The name is too long to look up, so it comes back as one error item that keeps the path.
    std::vector<GlobItem> items = expand_glob("b1/" + long_name);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].is_match());
    EXPECT_EQ(items[0].path, "b1/" + long_name);
    EXPECT_EQ(items[0].error, "cannot read 'b1/" + long_name + "': File name too long");

    // The superuser ignores permission bits, so the rest of the test could not fail as intended.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser";
    }
    ::chmod((m_dir.path() / "build/sub").c_str(), 0);
    // Mode 0 on build/sub makes it unreadable; the mode is restored before the checks so the
    // folder can still be cleaned up.
    items = expand_glob("build/**/*.apk");
    ::chmod((m_dir.path() / "build/sub").c_str(), 0755);
    // The three apks directly in build come first in byte order, then one error item for build/sub
    // in place of its contents.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].path, "build/app-prod-1.2.3.apk");
    EXPECT_EQ(items[3].path, "build/sub");
    EXPECT_EQ(items[3].error, "cannot read 'build/sub': Permission denied");
}

}  // namespace
}  // namespace trovela
