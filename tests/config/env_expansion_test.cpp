/*
 * Checks expand_env_vars, which replaces each ${NAME} whose variable is set and leaves every other
 * reference exactly as written.
 */
#include "config/env_expansion.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::ScopedEnv;

TEST(ExpandEnvVars, ReplacesSetVariablesAndKeepsTheRest)
{
    // Passing nullptr to ScopedEnv makes sure the variable is unset for the test.
    const ScopedEnv password("TROVELA_T_PASSWORD", "s3cret");
    const ScopedEnv spaced("TROVELA T SPACED", "spaced value");
    const ScopedEnv self("TROVELA_T_SELF", "${TROVELA_T_PASSWORD}");
    const ScopedEnv unset("TROVELA_T_UNSET", nullptr);
    const ScopedEnv bad_utf8("TROVELA_T_BAD", "\xff\xfe");
    struct Case {
        const char* input;
        const char* expected;
    };
    // A name runs from ${ to the next }, so "${a${TROVELA_T_PASSWORD}" looks up
    // "a${TROVELA_T_PASSWORD", finds nothing and stays whole. $$ is no escape, empty names,
    // unclosed braces and =defaults stay literal, comments and quotes get no special treatment,
    // and the variable holding bad UTF-8 is not inserted.
    const Case cases[] = {
        {"password: ${TROVELA_T_PASSWORD}", "password: s3cret"},
        {"${TROVELA_T_PASSWORD}${TROVELA_T_PASSWORD}", "s3crets3cret"},
        {"password: ${TROVELA_T_UNSET}", "password: ${TROVELA_T_UNSET}"},
        {"${TROVELA T SPACED}", "spaced value"},
        {"inserted values are not rescanned: ${TROVELA_T_SELF}",
         "inserted values are not rescanned: ${TROVELA_T_PASSWORD}"},
        {"${}", "${}"},
        {"$${TROVELA_T_PASSWORD}", "$s3cret"},
        {"${}${TROVELA_T_PASSWORD}", "${}s3cret"},
        {"${TROVELA_T_BAD}", "${TROVELA_T_BAD}"},
        {"${unclosed", "${unclosed"},
        {"${a${TROVELA_T_PASSWORD}", "${a${TROVELA_T_PASSWORD}"},
        {"# comment ${TROVELA_T_PASSWORD}\nkey: '${TROVELA_T_PASSWORD}'",
         "# comment s3cret\nkey: 's3cret'"},
        {"no references", "no references"},
        {"${TROVELA_T_PASSWORD=x}", "${TROVELA_T_PASSWORD=x}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expand_env_vars(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace trovela
