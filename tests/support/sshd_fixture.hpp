// A real OpenSSH server on a free loopback port, with everything it needs in temporary
// folders: host key, configuration, authorized keys, log and the folder SFTP starts in.
// Also an SSH agent and a local user with a password, for the login methods that need them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.hpp"

namespace trovela::testing {

// Why sshd cannot run here (not installed, no privilege-separation folder), or empty.
std::string sshd_unavailable_reason();

// Skips the current test, with the reason, when sshd cannot run here.
#define TROVELA_SKIP_WITHOUT_SSHD()                                                \
    do {                                                                           \
        const std::string reason_ = ::trovela::testing::sshd_unavailable_reason(); \
        if (!reason_.empty()) {                                                    \
            GTEST_SKIP() << reason_;                                               \
        }                                                                          \
    } while (false)

// Creates an ed25519 key pair at `path` (and `path`.pub), protected by `passphrase` when it
// is not empty. Returns the public key line.
std::string make_key_pair(const std::filesystem::path& path, const std::string& passphrase = "",
                          const std::string& type = "ed25519");

struct SshdOptions {
    // Confine SFTP sessions to a folder of their own, so that the remote "/" is that folder
    // (needs root: see `chroot_unavailable_reason`).
    bool chroot = false;
    // More sshd_config lines, for example "Ciphers 3des-cbc" or "MaxSessions 1".
    std::string extra_config;
    // Serve SFTP by the sftp-server program with its log (a line per rename, plain or
    // posix-rename) in `log`. The user this process runs as only: the program is started by
    // the user's login shell.
    bool log_sftp_requests = false;
    // The type of the host key and of the keys `admit_new_key` makes (ssh-keygen's -t).
    std::string key_type = "ed25519";
};

class SshdServer {
public:
    // Why a chrooted server cannot run here, or empty.
    static std::string chroot_unavailable_reason();

    // Starts sshd on 127.0.0.1; throws std::runtime_error with its log when it cannot.
    explicit SshdServer(SshdOptions options = {});
    SshdServer(const SshdServer&) = delete;
    SshdServer& operator=(const SshdServer&) = delete;
    ~SshdServer();

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    // The user this process runs as; keys added with `authorize` log in as this user.
    [[nodiscard]] const std::string& user() const { return m_user; }
    // The folder SFTP sessions start in: relative remote paths land here.
    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    // The server's host key as a known_hosts key field: "ssh-ed25519 AAAA...".
    [[nodiscard]] const std::string& host_key() const { return m_host_key; }
    // "[127.0.0.1]:PORT HOST_KEY", the line OpenSSH writes for this server.
    [[nodiscard]] std::string known_hosts_line() const;
    // Everything sshd has logged so far (at DEBUG2: it includes each client's algorithm
    // offer), then what sftp-server logged with `log_sftp_requests`.
    [[nodiscard]] std::string log() const;

    // Lets the public key `public_line` log in.
    void authorize(const std::string& public_line);
    // Creates a key without pass phrase at `home`/.ssh/id_<key type>, lets it log in, and records
    // this server in `home`/.ssh/known_hosts. Returns the key's path.
    std::filesystem::path admit_new_key(const std::filesystem::path& home);
    // Gives the SFTP start folder to `owner`, so another local user can write there.
    void give_root_to(uid_t owner, gid_t group) const;

private:
    // Removes a folder outside the temporary folder (the chroot) when the server goes.
    struct OwnedFolder {
        std::filesystem::path path;
        OwnedFolder() = default;
        OwnedFolder(const OwnedFolder&) = delete;
        OwnedFolder& operator=(const OwnedFolder&) = delete;
        ~OwnedFolder();
    };

    TempDir m_dir;
    OwnedFolder m_chroot;
    std::filesystem::path m_root;
    std::string m_user;
    std::string m_host_key;
    std::string m_key_type;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};

// A home folder for the code under test: HOME points at it while the object lives, and
// it holds .ssh/known_hosts.
class TestHome {
public:
    TestHome();
    [[nodiscard]] const std::filesystem::path& path() const { return m_dir.path(); }
    void write_known_hosts(const std::string& content) const;
    // Hashes the host names in known_hosts, as `ssh-keygen -H` does.
    void hash_known_hosts() const;

private:
    TempDir m_dir;
    ScopedEnv m_home;
};

// A running ssh-agent; SSH_AUTH_SOCK points at it while the object lives.
class SshAgentProcess {
public:
    SshAgentProcess();
    SshAgentProcess(const SshAgentProcess&) = delete;
    SshAgentProcess& operator=(const SshAgentProcess&) = delete;
    ~SshAgentProcess();

    // Adds the private key at `path` (no pass phrase).
    void add(const std::filesystem::path& path) const;

private:
    TempDir m_dir;
    std::filesystem::path m_socket;
    pid_t m_pid = -1;
    std::unique_ptr<ScopedEnv> m_env;
};

// A dedicated local user with a fresh random password, for password logins. Needs root:
// check `can_create` first. Only one exists at a time across test processes (a lock file
// serialises them); the user is removed again when the object goes.
class PasswordUser {
public:
    static bool can_create();
    PasswordUser();
    PasswordUser(const PasswordUser&) = delete;
    PasswordUser& operator=(const PasswordUser&) = delete;
    ~PasswordUser();

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] const std::string& password() const { return m_password; }
    [[nodiscard]] uid_t uid() const { return m_uid; }
    [[nodiscard]] gid_t gid() const { return m_gid; }

private:
    int m_lock = -1;
    std::string m_name;
    std::string m_password;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

}  // namespace trovela::testing
