// Timing SHA-256 against SHA-512 with Windows CNG, libssh2's crypto library here.
#include "core/net/ssh_mac_speed.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "core/error.hpp"
#include "core/files/cng_hash.hpp"

namespace trovela {

namespace {

std::chrono::nanoseconds hashing_time(const wchar_t* algorithm)
{
    // Built once outside the timing; a CngHash is made per round inside it, so setting up the
    // algorithm is timed along with the hashing.
    static const std::string data(64 * 1024, '\x5a');
    auto best = std::chrono::nanoseconds::max();
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        CngHash hash(algorithm);
        hash.update(data);
        hash.finish();
        best = std::min(best, std::chrono::steady_clock::now() - start);
    }
    return best;
}

}  // namespace

bool sha512_is_faster_than_sha256()
{
    // If CNG fails for either algorithm, or the times tie, the answer is false and the SHA-256
    // MACs stay first.
    try {
        return hashing_time(BCRYPT_SHA512_ALGORITHM) < hashing_time(BCRYPT_SHA256_ALGORITHM);
    } catch (const Error&) {
        return false;
    }
}

}  // namespace trovela
