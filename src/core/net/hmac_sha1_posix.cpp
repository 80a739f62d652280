// HMAC-SHA1 through OpenSSL.
#include "core/net/hmac_sha1.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace trovela {

std::optional<std::string> hmac_sha1(std::string_view key, std::string_view message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC stores the digest length in `length`, which is 20 for SHA-1, so only the digest's bytes
    // are returned. A null return from HMAC means OpenSSL failed.
    if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
             &length) == nullptr) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace trovela
