// Verifying an SSH server's identity against the user's known_hosts file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/net/ssh.hpp"
#include "core/process/platform.hpp"

namespace trovela {

// $HOME/.ssh/known_hosts.
std::filesystem::path user_known_hosts_file();

// A known hosts file as read once for one connection.
struct KnownHostsFile {
    std::filesystem::path path;  // named in messages
    std::string text;            // empty when the file does not exist
};
KnownHostsFile read_known_hosts(const std::filesystem::path& path);

// The command, one line to copy into the platform's shell, that records the key of `host`
// on `port` in the user's known hosts file `known_hosts_path`, first making its folder when
// `folder_exists` is false, as on a machine that never used ssh.
std::string keyscan_command(std::string_view host, std::uint16_t port,
                            const std::filesystem::path& known_hosts_path, bool folder_exists,
                            Platform platform = kHostPlatform);

// Before the handshake: sets the algorithms offered to the server (ssh_algorithms.hpp),
// with the host key types that `known_hosts` records for `host` on `port` first.
void offer_algorithms_for_host(const SshSession& session, const KnownHostsFile& known_hosts,
                               std::string_view host, std::uint16_t port);

// After the handshake and before any credential is sent: checks the server's host key
// against `known_hosts` (plain, hashed and "[host]:port" entries). Throws Error naming the
// host and port when the key is not recorded there (with the command that adds it), when
// it differs from the recorded one, or when a "@revoked" line holds it (whatever else the
// file says about the key).
void verify_host_key(const SshSession& session, const KnownHostsFile& known_hosts,
                     std::string_view host, std::uint16_t port);

}  // namespace trovela
