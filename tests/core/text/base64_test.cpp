/*
 * Checks base64 round trips on known vectors, and checks that decode_base64 returns nullopt for
 * text with a wrong length, misplaced padding or characters outside the alphabet.
 */
#include "core/text/base64.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    // RFC 4648, section 10, and bytes outside ASCII.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\xff\xfe\x00\x3e", 4), "//4APg=="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encode_base64(bytes), text);
        EXPECT_EQ(decode_base64(text), std::string(bytes)) << text;
    }
    EXPECT_EQ(encode_base64(""), "");
}

TEST(Base64, RefusesMalformedText)
{
    // Empty text is refused when decoding, even though encoding no bytes gives empty text.
    for (const std::string_view text : {"", "Zg=", "Zg", "Z===", "Zm9v!A==", "Zg==Zm9v", "=Zm9"}) {
        EXPECT_EQ(decode_base64(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace trovela
