// SHA-256 through OpenSSL EVP.
#include "core/files/sha256.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>

#include "core/error.hpp"

namespace trovela {

namespace {

// Lets a unique_ptr free the EVP context with EVP_MD_CTX_free.
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// ERR_get_error removes the earliest error from this thread's OpenSSL queue. ERR_error_string_n
// writes its text, cut to fit the 256-byte buffer.
[[noreturn]] void throw_openssl_error(const char* what)
{
    std::array<char, 256> text{};
    ERR_error_string_n(ERR_get_error(), text.data(), text.size());
    throw Error(what, text.data());
}

}  // namespace

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> evp;
};

// The context is created before the EVP setup. If the allocation or the SHA-256 initialisation
// fails, the throw destroys the already built m_context, which frees whatever EVP context it
// holds.
Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    m_context->evp.reset(EVP_MD_CTX_new());
    if (!m_context->evp || EVP_DigestInit_ex(m_context->evp.get(), EVP_sha256(), nullptr) != 1) {
        throw_openssl_error("Failed to set up SHA-256");
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes)
{
    if (EVP_DigestUpdate(m_context->evp.get(), bytes.data(), bytes.size()) != 1) {
        throw_openssl_error("Failed to compute SHA-256");
    }
}

std::string Sha256::hex_digest()
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // For SHA-256, `length` comes back as 32, giving 64 hex digits. After finalisation the EVP
    // context is not set up for further updates.
    if (EVP_DigestFinal_ex(m_context->evp.get(), digest.data(), &length) != 1) {
        throw_openssl_error("Failed to compute SHA-256");
    }
    return lower_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

}  // namespace trovela
