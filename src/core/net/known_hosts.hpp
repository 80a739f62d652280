// Reading OpenSSH known_hosts files: which key types are recorded for a host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// The name under which OpenSSH records `host` reached on `port`: the bare host for port 22,
// else "[host]:port".
std::string known_hosts_name(std::string_view host, std::uint16_t port);

// The key types ("ssh-ed25519", "ecdsa-sha2-nistp256", ...) recorded for exactly `name` in
// the known_hosts text `content`, in file order without repeats. Plain and hashed ("|1|")
// host entries are understood; wildcard patterns, negated entries and marker lines
// ("@cert-authority", "@revoked") are not taken as a match.
std::vector<std::string> known_host_key_types(std::string_view content, std::string_view name);

// The number (from 1) of the first "@revoked" line of the known_hosts text `content` that
// holds `key` (the key blob as the server sends it), or nothing. The line's host field is
// not consulted: a revoked key is never to be trusted for any host, and such lines usually
// name every host ("*"), a pattern this reader does not match.
std::optional<size_t> revoked_key_line(std::string_view content, std::string_view key);

// True when the hashed known_hosts entry `entry` ("|1|SALT|HASH", both base64) stands for
// `name`.
bool hashed_host_matches(std::string_view entry, std::string_view name);

}  // namespace trovela
