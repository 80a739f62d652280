// The algorithms offered to SSH servers: OpenSSH's default set as far as libssh2 has it,
// never the broken ones libssh2 would otherwise offer too (arcfour, 3des-cbc, blowfish-cbc,
// hmac-md5, diffie-hellman-group1-sha1, ssh-dss, ssh-rsa's SHA-1 signatures).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/net/ssh.hpp"

namespace trovela {

// One kind of algorithm the two sides agree on.
struct SshAlgorithmKind {
    int method;                        // LIBSSH2_METHOD_*
    std::string_view label;            // "key exchange", "host key", "cipher", "MAC"
    std::vector<std::string> offered;  // in order of preference
};

// What this program offers, in order of preference, per kind: the names the libssh2 in use
// has (asked once). Of the SHA-2 MACs, the one this CPU computes faster comes first:
// SHA-512 wins where the CPU has no SHA instructions, SHA-256 where it has.
const std::vector<SshAlgorithmKind>& offered_ssh_algorithms();

// Sets the offer on `session` before its handshake. `known_host_key_types` (the types
// known_hosts records for the server) go first among the host key types, so that a host
// known by, say, its ed25519 key is not met with an ECDSA key the file lacks (an "ssh-rsa"
// key goes first as rsa-sha2-512 and rsa-sha2-256).
void offer_ssh_algorithms(const SshSession& session,
                          const std::vector<std::string>& known_host_key_types);

// `names` with `separator` between them: ", " for messages, "," for libssh2.
std::string joined_names(const std::vector<std::string>& names, std::string_view separator = ", ");

}  // namespace trovela
