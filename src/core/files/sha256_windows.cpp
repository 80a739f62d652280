// SHA-256 through Windows CNG.
#include "core/files/sha256.hpp"

#include "core/files/cng_hash.hpp"

namespace trovela {

// Each instance owns one CngHash for the SHA-256 algorithm. update and hex_digest forward to it,
// and hex digits come from the shared lower_hex.
struct Sha256::Context {
    CngHash hash{BCRYPT_SHA256_ALGORITHM};
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes)
{
    m_context->hash.update(bytes);
}

std::string Sha256::hex_digest()
{
    return lower_hex(m_context->hash.finish());
}

}  // namespace trovela
