// HMAC-SHA1 through Windows CNG.
#include "core/net/hmac_sha1.hpp"

#include "core/error.hpp"
#include "core/files/cng_hash.hpp"

namespace trovela {

std::optional<std::string> hmac_sha1(std::string_view key, std::string_view message)
{
    // Any Error thrown while keying, hashing or finishing becomes nothing, the same result the
    // OpenSSL build gives on failure.
    try {
        CngHash hmac(BCRYPT_SHA1_ALGORITHM, key);
        hmac.update(message);
        return hmac.finish();
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace trovela
