/*
 * Checks version parsing, rendering, bump-type parsing and bump application against tables of
 * cases. Each table runs in a loop that streams the case's inputs into any failure message. Parse
 * results and parse errors are folded into one string, so a single table covers both. Bumps go
 * text to text through parse_version, apply_bump and version_text, and their failures are read
 * back with testing::failure_message.
 */
#include "version/version.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/capture.hpp"

namespace trovela {
namespace {

// Folds success and failure into one comparable string. A parsed version renders in both forms
// joined by " / ", so "1.2.3+4" gives "1.2.3+4 / 1.2.3", while an Error gives just its message.
std::string parse_outcome(std::string_view text)
{
    try {
        const Version version = parse_version(text);
        return version_text(version) + " / " + semver_text(version);
    } catch (const Error& error) {
        return error.message();
    }
}

TEST(Version, ParsesAndRendersBothForms)
{
    // The message quotes the rejected input between its fixed head and this tail, so each format
    // case builds its expectation by concatenation.
    const std::string invalid = "'. Expected: X.Y.Z or X.Y.Z+B";
    // Leading zeros are dropped ("007" renders as 7). Surrounding whitespace, a "v" prefix, a
    // pre-release tag, a fourth part and an empty build are format errors. 4294967295 is accepted,
    // but one more overflows with a distinct message, and digits outside ASCII get their own
    // message too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.2.3+4", "1.2.3+4 / 1.2.3"},
        {"1.2.3", "1.2.3 / 1.2.3"},
        {"007.0.0+09", "7.0.0+9 / 7.0.0"},
        {"4294967295.0.0+4294967295", "4294967295.0.0+4294967295 / 4294967295.0.0"},
        {"1.2", "Invalid version format: '1.2" + invalid},
        {"1.2.3.4", "Invalid version format: '1.2.3.4" + invalid},
        {"1.2.3+", "Invalid version format: '1.2.3+" + invalid},
        {"v1.2.3", "Invalid version format: 'v1.2.3" + invalid},
        {" 1.2.3", "Invalid version format: ' 1.2.3" + invalid},
        {"1.2.3\n", "Invalid version format: '1.2.3\n" + invalid},
        {"1.2.3-beta", "Invalid version format: '1.2.3-beta" + invalid},
        {"", "Invalid version format: '" + invalid},
        {"4294967296.0.0", "number too large to fit in target type"},
        {"1.2.3+99999999999", "number too large to fit in target type"},
        {"1.\u0663.3", "invalid digit found in string"},    // ARABIC-INDIC DIGIT THREE
        {"1.2.3+\uff11", "invalid digit found in string"},  // FULLWIDTH DIGIT ONE
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_outcome(text), expected) << text;
    }
}

TEST(Version, ParsesBumpTypes)
{
    // Full names match in any letter case, but the one-letter forms differ: "b" and "B" both give
    // Build, while lowercase "m" is Minor and uppercase "M" is Major.
    const std::vector<std::pair<std::string, BumpType>> accepted = {
        {"build", BumpType::Build}, {"B", BumpType::Build},     {"b", BumpType::Build},
        {"BUILD", BumpType::Build}, {"patch", BumpType::Patch}, {"p", BumpType::Patch},
        {"Patch", BumpType::Patch}, {"minor", BumpType::Minor}, {"MINOR", BumpType::Minor},
        {"m", BumpType::Minor},     {"M", BumpType::Major},     {"major", BumpType::Major},
        {"MaJoR", BumpType::Major},
    };
    for (const auto& [text, expected] : accepted) {
        EXPECT_EQ(parse_bump_type(text), expected) << text;
    }
    // Converting each literal to std::string lets it join the expected message. A leading space
    // and a prefix such as "bu" are refused, so no trimming or abbreviation matching takes place.
    for (const std::string text : {"", "hotfix", " build", "bu"}) {
        EXPECT_EQ(testing::failure_message([&] { (void)parse_bump_type(text); }),
                  "Invalid bump type: '" + text + "'. Use: build, patch, minor, or major");
    }
}

TEST(Version, AppliesBumps)
{
    struct Case {
        std::string before;
        BumpType type;
        // When set, a patch, minor or major bump also raises an existing build number instead of
        // resetting it to 1.
        bool always;
        std::string after;
    };
    // A build bump on a version without a build number raises the patch instead. Other bumps zero
    // the lower parts and, without the flag, reset an existing build to 1 (1.2.3+7 minor gives
    // 1.3.0+1). A missing build number stays missing.
    const std::vector<Case> cases = {
        {"1.0.0+1", BumpType::Build, false, "1.0.0+2"},
        {"1.0.0+1", BumpType::Build, true, "1.0.0+2"},
        {"1.0.0", BumpType::Build, false, "1.0.1"},
        {"1.0.0", BumpType::Build, true, "1.0.1"},
        {"1.2.3+7", BumpType::Patch, false, "1.2.4+1"},
        {"1.2.3+7", BumpType::Patch, true, "1.2.4+8"},
        {"1.2.3+7", BumpType::Minor, false, "1.3.0+1"},
        {"1.2.3+7", BumpType::Minor, true, "1.3.0+8"},
        {"1.2.3+7", BumpType::Major, false, "2.0.0+1"},
        {"1.2.3+7", BumpType::Major, true, "2.0.0+8"},
        {"1.2.3", BumpType::Major, true, "2.0.0"},
        {"1.2.3", BumpType::Minor, false, "1.3.0"},
        {"1.2.3", BumpType::Patch, false, "1.2.4"},
        // The largest value only matters for the number that is raised.
        {"4294967295.4294967295.4294967295+4294967294", BumpType::Build, false,
         "4294967295.4294967295.4294967295+4294967295"},
        {"1.2.3+4294967295", BumpType::Patch, false, "1.2.4+1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(version_text(apply_bump(parse_version(c.before), c.type, c.always)), c.after)
            << c.before << " " << bump_type_name(c.type) << " " << c.always;
    }
}

TEST(Version, RefusesToWrapALargestNumber)
{
    struct Case {
        std::string before;
        BumpType type;
        bool always;
        std::string component;
    };
    // The message names the part that would overflow, not the requested type. A build bump of
    // 1.2.4294967295, which has no build number, fails on patch, and a major bump with the flag
    // set fails on build.
    const std::vector<Case> cases = {
        {"1.2.3+4294967295", BumpType::Build, false, "build"},
        {"1.2.4294967295", BumpType::Build, false, "patch"},
        {"1.2.4294967295+1", BumpType::Patch, false, "patch"},
        {"1.4294967295.3", BumpType::Minor, false, "minor"},
        {"4294967295.2.3+1", BumpType::Major, false, "major"},
        {"1.2.3+4294967295", BumpType::Major, true, "build"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing::failure_message(
                      [&] { (void)apply_bump(parse_version(c.before), c.type, c.always); }),
                  "Cannot bump version " + c.before + ": its " + c.component +
                      " number already holds the largest value, 4294967295");
    }
}

}  // namespace
}  // namespace trovela
