#include "core/files/cng_hash.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/error.hpp"

namespace trovela {

namespace {

[[noreturn]] void throw_cng_error(const char* what, NTSTATUS status)
{
    throw Error(what, fmt::format("CNG status 0x{:08X}", static_cast<unsigned long>(status)));
}

void check(NTSTATUS status, const char* what)
{
    if (!BCRYPT_SUCCESS(status)) {
        throw_cng_error(what, status);
    }
}

}  // namespace

void CngHash::AlgorithmCloser::operator()(void* algorithm) const
{
    BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm), 0);
}

void CngHash::HashDestroyer::operator()(void* hash) const
{
    BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash));
}

CngHash::CngHash(const wchar_t* algorithm, std::optional<std::string_view> hmac_key)
{
    const bool hmac = hmac_key.has_value();
    const std::string_view key = hmac_key.value_or(std::string_view());
    BCRYPT_ALG_HANDLE provider = nullptr;
    check(BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr,
                                      hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0),
          "Failed to set up a digest");
    m_algorithm.reset(provider);

    DWORD length = 0;
    ULONG written = 0;
    check(BCryptGetProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                            sizeof length, &written, 0),
          "Failed to set up a digest");
    m_length = length;

    if (key.size() > std::numeric_limits<ULONG>::max()) {
        throw Error("Failed to set up a digest", "The key is too long");
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    // CNG keeps the hash object itself when no buffer is passed.
    check(BCryptCreateHash(provider, &hash, nullptr, 0,
                           reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                           static_cast<ULONG>(key.size()), 0),
          "Failed to set up a digest");
    m_hash.reset(hash);
}

void CngHash::update(std::string_view bytes)
{
    // BCryptHashData takes at most a ULONG of bytes at a time.
    constexpr std::size_t kMaxPiece = std::numeric_limits<ULONG>::max();
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kMaxPiece);
        check(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(m_hash.get()),
                             reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data())),
                             static_cast<ULONG>(piece.size()), 0),
              "Failed to compute a digest");
        bytes.remove_prefix(piece.size());
    }
}

std::string CngHash::finish()
{
    std::string digest(m_length, '\0');
    check(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash.get()),
                           reinterpret_cast<PUCHAR>(digest.data()), m_length, 0),
          "Failed to compute a digest");
    return digest;
}

}  // namespace trovela
