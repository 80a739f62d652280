// Timing SHA-256 against SHA-512 with OpenSSL, libssh2's crypto library here.
#include "core/net/ssh_mac_speed.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace trovela {

namespace {

std::chrono::nanoseconds hashing_time(const EVP_MD* digest)
{
    // Built once and reused, so only the hashing is timed, never the 64 KiB allocation.
    static const std::vector<unsigned char> data(64 * 1024, 0x5a);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    auto best = std::chrono::nanoseconds::max();
    // The fastest of three runs is kept, so one slow run does not decide.
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        EVP_Digest(data.data(), data.size(), out, &length, digest, nullptr);
        best = std::min(best, std::chrono::steady_clock::now() - start);
    }
    return best;
}

}  // namespace

bool sha512_is_faster_than_sha256()
{
    // A tie counts as not faster, which keeps SHA-256 first.
    return hashing_time(EVP_sha512()) < hashing_time(EVP_sha256());
}

}  // namespace trovela
