#include "core/net/ssh_algorithms.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "core/net/ssh_mac_speed.hpp"

namespace trovela {

namespace {

std::vector<std::string> macs_fastest_first()
{
    if (sha512_is_faster_than_sha256()) {
        return {"hmac-sha2-512-etm@openssh.com", "hmac-sha2-256-etm@openssh.com", "hmac-sha2-512",
                "hmac-sha2-256"};
    }
    return {"hmac-sha2-256-etm@openssh.com", "hmac-sha2-512-etm@openssh.com", "hmac-sha2-256",
            "hmac-sha2-512"};
}

// The names the libssh2 in use has for `method`, which depend on its version and on the
// crypto library it was built with; nothing when it cannot tell.
std::vector<std::string> libssh2_names(const SshSession& session, int method)
{
    const char** names = nullptr;
    const int count = libssh2_session_supported_algs(session.get(), method, &names);
    std::vector<std::string> found;
    for (int i = 0; i < count; ++i) {
        found.emplace_back(names[i]);
    }
    if (count > 0) {
        libssh2_free(session.get(), static_cast<void*>(names));
    }
    return found;
}

// `kind` with only the names libssh2 has; unchanged when libssh2 cannot tell or has none of
// them, so that the handshake still says what failed.
SshAlgorithmKind as_libssh2_has_it(SshAlgorithmKind kind, const SshSession* session)
{
    const std::vector<std::string> supported =
        session != nullptr ? libssh2_names(*session, kind.method) : std::vector<std::string>{};
    std::vector<std::string> kept;
    for (const std::string& name : kind.offered) {
        if (std::ranges::find(supported, name) != supported.end()) {
            kept.push_back(name);
        }
    }
    if (!kept.empty()) {
        kind.offered = std::move(kept);
    }
    return kind;
}

// The host key algorithms that show a key of known_hosts type `type`: an RSA key is shown
// with SHA-2 signatures.
std::vector<std::string> host_key_algorithms_of(const std::string& type)
{
    if (type == "ssh-rsa") {
        return {"rsa-sha2-512", "rsa-sha2-256"};
    }
    return {type};
}

}  // namespace

const std::vector<SshAlgorithmKind>& offered_ssh_algorithms()
{
    // OpenSSH's defaults, less its certificates, security keys and SHA-1 algorithms, then
    // less what the libssh2 in use lacks: it has no chacha20-poly1305 and no post-quantum key
    // exchange, and before 1.11 no GCM, no encrypt-then-MAC and no RSA with SHA-2; built on
    // Windows CNG it has no Curve25519 either.
    static const std::vector<SshAlgorithmKind> kinds = [] {
        const std::vector<SshAlgorithmKind> defaults = {
            {LIBSSH2_METHOD_KEX,
             "key exchange",
             {"curve25519-sha256", "curve25519-sha256@libssh.org", "ecdh-sha2-nistp256",
              "ecdh-sha2-nistp384", "ecdh-sha2-nistp521", "diffie-hellman-group-exchange-sha256",
              "diffie-hellman-group16-sha512", "diffie-hellman-group18-sha512",
              "diffie-hellman-group14-sha256"}},
            {LIBSSH2_METHOD_HOSTKEY,
             "host key",
             {"ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521",
              "rsa-sha2-512", "rsa-sha2-256"}},
            {LIBSSH2_METHOD_CRYPT_CS,
             "cipher",
             {"aes128-ctr", "aes192-ctr", "aes256-ctr", "aes128-gcm@openssh.com",
              "aes256-gcm@openssh.com"}},
            {LIBSSH2_METHOD_MAC_CS, "MAC", macs_fastest_first()},
        };
        std::optional<SshSession> session;
        try {
            session = SshSession::create();
        } catch (const Error&) {
        }
        std::vector<SshAlgorithmKind> offered;
        for (const SshAlgorithmKind& kind : defaults) {
            offered.push_back(as_libssh2_has_it(kind, session ? &*session : nullptr));
        }
        return offered;
    }();
    return kinds;
}

void offer_ssh_algorithms(const SshSession& session,
                          const std::vector<std::string>& known_host_key_types)
{
    for (const SshAlgorithmKind& kind : offered_ssh_algorithms()) {
        std::vector<std::string> names;
        if (kind.method == LIBSSH2_METHOD_HOSTKEY) {
            for (const std::string& known : known_host_key_types) {
                for (const std::string& name : host_key_algorithms_of(known)) {
                    if (std::ranges::find(kind.offered, name) != kind.offered.end() &&
                        std::ranges::find(names, name) == names.end()) {
                        names.push_back(name);
                    }
                }
            }
        }
        for (const std::string& name : kind.offered) {
            if (std::ranges::find(names, name) == names.end()) {
                names.push_back(name);
            }
        }
        const std::string list = joined_names(names, ",");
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
