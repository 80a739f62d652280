/*
 * Tests uppercasing by the full Unicode mapping, where one character may become several, as "ß"
 * becomes "SS" and "ﬁ" becomes "FI".
 */
#include "core/text/case_mapping.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(UppercaseFirst, MapsTheFirstCharacterByTheFullUnicodeMapping)
{
    // "ǆ" maps to its uppercase "Ǆ", not its titlecase form. An invalid first byte leaves the
    // whole text untouched.
    const std::pair<const char*, const char*> cases[] = {
        {"dev", "Dev"},
        {"Prod", "Prod"},
        {"", ""},
        {"1st", "1st"},
        {"éclair", "Éclair"},
        {"ßeta", "SSeta"},
        {"ﬁnal", "FInal"},
        {"ǆx", "Ǆx"},
        {"ᾳb", "ΑΙb"},
        {"ωmega", "Ωmega"},
        {"дев", "Дев"},
        {"名前", "名前"},
        {"\xFF"
         "bad",
         "\xFF"
         "bad"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(uppercase_first(text), expected) << text;
    }
}

TEST(ToUppercase, MapsEveryCharacterByTheFullUnicodeMapping)
{
    // Unlike uppercase_first, an invalid byte here becomes U+FFFD and the rest of the text is
    // still mapped.
    const std::pair<const char*, const char*> cases[] = {
        {"prod", "PROD"},
        {"staging-2", "STAGING-2"},
        {"", ""},
        {"straße", "STRASSE"},
        {"ﬁnal ǆ ᾳ", "FINAL Ǆ ΑΙ"},
        {"éclair дев", "ÉCLAIR ДЕВ"},
        {"名前", "名前"},
        {"a\xFF"
         "b",
         "A\uFFFDB"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(to_uppercase(text), expected) << text;
    }
}

}  // namespace
}  // namespace trovela
