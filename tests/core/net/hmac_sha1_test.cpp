#include "core/net/hmac_sha1.hpp"

#include <gtest/gtest.h>

#include "core/files/sha256.hpp"

namespace trovela {
namespace {

TEST(HmacSha1, MatchesTheRfc2202Vectors)
{
    struct Case {
        std::string key;
        std::string message;
        std::string_view hex;
    };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        // A key longer than the block is hashed first.
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
    };
    for (const Case& one : cases) {
        const std::optional<std::string> digest = hmac_sha1(one.key, one.message);
        ASSERT_TRUE(digest.has_value()) << one.message;
        EXPECT_EQ(lower_hex(*digest), one.hex) << one.message;
    }
}

}  // namespace
}  // namespace trovela
