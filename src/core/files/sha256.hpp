// SHA-256 of data that arrives in pieces, through the system's crypto library: OpenSSL's EVP
// interface on POSIX systems, CNG on Windows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace trovela {

class Sha256 {
public:
    // Throws Error when the crypto library cannot set up the digest.
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::string_view bytes);
    // The digest of everything passed to update, as 64 lower-case hex digits. Ends the
    // computation: call it once.
    std::string hex_digest();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// The SHA-256 of `bytes` as lower-case hex.
std::string sha256_hex(std::string_view bytes);

// `bytes` spelled as two lower-case hex digits each.
std::string lower_hex(std::string_view bytes);

}  // namespace trovela
