// Checking UTF-8.
#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(Utf8, AcceptsWellFormedAndRejectsMalformedSequences)
{
    EXPECT_TRUE(is_valid_utf8("plain ascii"));
    EXPECT_TRUE(is_valid_utf8("ℹ → ✓ 𝄞 \xEF\xBB\xBF"));
    // Each rejected string breaks a different rule of well-formed UTF-8, among them a sequence cut
    // short and a lone continuation byte.
    for (const char* bad : {"\xff", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xE2\x82", "\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    }
}

}  // namespace
}  // namespace trovela
