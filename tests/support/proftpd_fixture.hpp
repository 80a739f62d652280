// A real ProFTPD with mod_sftp on a free loopback port: an SFTP server that is not OpenSSH.
// It runs in the foreground with its own configuration, pid file and logs in a temporary
// folder, never as a system service. Its users are virtual (a passwd file of its own), so no
// local account is touched; they act as the user this process runs as.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace trovela::testing {

// Why ProFTPD's SFTP server cannot run here (not installed, not root), or empty.
std::string proftpd_unavailable_reason();

#define TROVELA_SKIP_WITHOUT_PROFTPD()                                                \
    do {                                                                              \
        const std::string reason_ = ::trovela::testing::proftpd_unavailable_reason(); \
        if (!reason_.empty()) {                                                       \
            GTEST_SKIP() << reason_;                                                  \
        }                                                                             \
    } while (false)

struct ProftpdOptions {
    // Whether the server offers the posix-rename@openssh.com extension.
    bool posix_rename = true;
    // More configuration lines, for example "MaxClientsPerUser 1".
    std::string extra_config;
};

class ProftpdServer {
public:
    // Starts the server on 127.0.0.1 with an ECDSA host key; throws std::runtime_error with its
    // log when it cannot.
    explicit ProftpdServer(ProftpdOptions options = {});
    ProftpdServer(const ProftpdServer&) = delete;
    ProftpdServer& operator=(const ProftpdServer&) = delete;
    ~ProftpdServer();

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    // The virtual user that keys and the password log in as.
    [[nodiscard]] const std::string& user() const { return m_user; }
    [[nodiscard]] const std::string& password() const { return m_password; }
    // The user's home, where SFTP sessions start.
    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    // "[127.0.0.1]:PORT ecdsa-sha2-nistp256 AAAA...".
    [[nodiscard]] std::string known_hosts_line() const;
    // Everything mod_sftp has logged so far: its own log and its protocol trace (the
    // algorithms each client offered, every SFTP request by name).
    [[nodiscard]] std::string log() const;

    // Lets the OpenSSH public key `public_line` log in (converted to the RFC 4716 form
    // mod_sftp reads).
    void authorize(const std::string& public_line);

private:
    TempDir m_dir;
    std::filesystem::path m_root;
    std::string m_user = "trovela";
    std::string m_password;
    std::string m_host_key;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace trovela::testing
