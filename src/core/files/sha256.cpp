// What both systems' digests share.
#include "core/files/sha256.hpp"

namespace trovela {

// Writes each byte as its high nibble and then its low nibble, so 0xAF becomes "af" and the output
// is twice the input's length.
std::string lower_hex(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        hex += kHex[value >> 4];
        hex += kHex[value & 0x0F];
    }
    return hex;
}

// Hashes `bytes` in a single update and returns its hex digest.
std::string sha256_hex(std::string_view bytes)
{
    Sha256 digest;
    digest.update(bytes);
    return digest.hex_digest();
}

}  // namespace trovela
