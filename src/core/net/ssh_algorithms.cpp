#include "core/net/ssh_algorithms.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace trovela {

namespace {

// Best of three timings of hashing 64 KiB with `digest`.
std::chrono::nanoseconds hashing_time(const EVP_MD* digest)
{
    static const std::vector<unsigned char> data(64 * 1024, 0x5a);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    auto best = std::chrono::nanoseconds::max();
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        EVP_Digest(data.data(), data.size(), out, &length, digest, nullptr);
        best = std::min(best, std::chrono::steady_clock::now() - start);
    }
    return best;
}

// The MAC is most of the work of an upload; which SHA-2 is faster depends on the CPU.
std::vector<std::string> macs_fastest_first()
{
    if (hashing_time(EVP_sha512()) < hashing_time(EVP_sha256())) {
        return {"hmac-sha2-512", "hmac-sha2-256"};
    }
    return {"hmac-sha2-256", "hmac-sha2-512"};
}

}  // namespace

const std::vector<SshAlgorithmKind>& offered_ssh_algorithms()
{
    // libssh2 has neither chacha20-poly1305 nor the GCM ciphers nor the encrypt-then-MAC
    // forms: of OpenSSH's defaults these remain.
    static const std::vector<SshAlgorithmKind> kinds = {
        {LIBSSH2_METHOD_KEX,
         "key exchange",
         {"curve25519-sha256", "curve25519-sha256@libssh.org", "ecdh-sha2-nistp256",
          "ecdh-sha2-nistp384", "ecdh-sha2-nistp521", "diffie-hellman-group-exchange-sha256",
          "diffie-hellman-group16-sha512", "diffie-hellman-group18-sha512",
          "diffie-hellman-group14-sha256"}},
        {LIBSSH2_METHOD_HOSTKEY,
         "host key",
         {"ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521"}},
        {LIBSSH2_METHOD_CRYPT_CS, "cipher", {"aes128-ctr", "aes192-ctr", "aes256-ctr"}},
        {LIBSSH2_METHOD_MAC_CS, "MAC", macs_fastest_first()},
    };
    return kinds;
}

void offer_ssh_algorithms(const SshSession& session,
                          const std::vector<std::string>& known_host_key_types)
{
    for (const SshAlgorithmKind& kind : offered_ssh_algorithms()) {
        std::vector<std::string> names;
        if (kind.method == LIBSSH2_METHOD_HOSTKEY) {
            for (const std::string& known : known_host_key_types) {
                if (std::ranges::find(kind.offered, known) != kind.offered.end()) {
                    names.push_back(known);
                }
            }
        }
        for (const std::string& name : kind.offered) {
            if (std::ranges::find(names, name) == names.end()) {
                names.push_back(name);
            }
        }
        const std::string list = joined_names(names, ",");
        // Names libssh2 lacks are dropped by libssh2 itself.
        libssh2_session_method_pref(session.get(), kind.method, list.c_str());
        if (kind.method == LIBSSH2_METHOD_CRYPT_CS) {
            libssh2_session_method_pref(session.get(), LIBSSH2_METHOD_CRYPT_SC, list.c_str());
        } else if (kind.method == LIBSSH2_METHOD_MAC_CS) {
            libssh2_session_method_pref(session.get(), LIBSSH2_METHOD_MAC_SC, list.c_str());
        }
    }
}

std::string joined_names(const std::vector<std::string>& names, std::string_view separator)
{
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text += separator;
        }
        text += name;
    }
    return text;
}

}  // namespace trovela
