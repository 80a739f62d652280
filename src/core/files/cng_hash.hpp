// A hash or HMAC computation through Windows CNG (bcrypt), for the *_windows.cpp files only.
#pragma once

// windows_api.hpp first: bcrypt.h needs the types of <windows.h>.
#include "core/windows/windows_api.hpp"
// clang-format off
#include <bcrypt.h>
// clang-format on

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovela {

class CngHash {
public:
    // `algorithm` is a CNG name such as BCRYPT_SHA256_ALGORITHM; with `hmac_key` the
    // computation is the HMAC under that key. Throws Error when CNG refuses.
    explicit CngHash(const wchar_t* algorithm,
                     std::optional<std::string_view> hmac_key = std::nullopt);

    void update(std::string_view bytes);
    // The raw digest of everything passed to update; ends the computation.
    std::string finish();

private:
    struct AlgorithmCloser {
        void operator()(void* algorithm) const;
    };
    struct HashDestroyer {
        void operator()(void* hash) const;
    };
    std::unique_ptr<void, AlgorithmCloser> m_algorithm;
    std::unique_ptr<void, HashDestroyer> m_hash;
    unsigned long m_length = 0;
};

}  // namespace trovela
