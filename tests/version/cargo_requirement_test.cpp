/*
 * Checks cargo_requirement_allows against a table of requirement strings and versions.
 * std::nullopt marks a requirement the function cannot read, such as a pre-release, an empty
 * string, four parts or a word, which is not the same as false. The table follows Cargo's rules: a
 * bare version acts like a caret, so "1.2.3" allows 1.9.0 but not 2.0.0. On 0.x, "^0.9.4" allows
 * 0.9.5 but not 0.10.0, and "^0.0.3" rejects 0.0.4.
 */
#include "version/cargo_requirement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovela {
namespace {

TEST(CargoRequirement, FollowsCargosRules)
{
    struct Case {
        std::string requirement;
        std::string version;
        std::optional<bool> allows;
    };
    const std::vector<Case> cases = {
        {"1.2.3", "1.9.0", true},
        {"1.2.3", "2.0.0", false},
        {"1.2.3", "1.2.2", false},
        {"^0.9.4", "0.9.5", true},
        {"^0.9.4", "0.10.0", false},
        {"0.9", "0.10.0", false},
        {"^0.0.3", "0.0.4", false},
        {"^0.0", "0.0.9", true},
        {"^0.0", "0.1.0", false},
        {"0", "0.99.0", true},
        {"0", "1.0.0", false},
        {"~1.2.3", "1.2.9", true},
        {"~1.2.3", "1.3.0", false},
        {"~1", "1.9.0", true},
        {"=1.2.3", "1.2.4", false},
        {"=1.2", "1.2.7", true},
        {">=0.9", "5.0.0", true},
        {">1.2", "1.2.9", false},
        {">1.2", "1.3.0", true},
        {">1.2.3", "1.2.4", true},
        {"<1.2", "1.2.0", false},
        {"<=1.2", "1.2.9", true},
        {"<=1.2.3", "1.2.4", false},
        {"*", "7.0.0", true},
        {"1.*", "1.5.0", true},
        {"1.*", "2.0.0", false},
        {"1.2.x", "1.3.0", false},
        {">= 1.2, < 1.5", "1.4.9", true},
        {">= 1.2, < 1.5", "1.5.0", false},
        {"1.2.3-beta", "1.2.3", std::nullopt},
        {"", "1.0.0", std::nullopt},
        {"1.2.3.4", "1.2.3", std::nullopt},
        {"latest", "1.0.0", std::nullopt},
    };
    for (const Case& c : cases) {
        // The requirement and version are printed on failure so that a failing row can be
        // identified.
        EXPECT_EQ(cargo_requirement_allows(c.requirement, parse_version(c.version)), c.allows)
            << c.requirement << " " << c.version;
    }
}

}  // namespace
}  // namespace trovela
