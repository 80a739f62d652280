// The three login methods: key file, password, SSH agent. Exactly one is tried.
#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/files/user_home.hpp"
#include "core/net/ssh_agent.hpp"
#include "core/text/base64.hpp"
#include "delivery/verbosity.hpp"
#include "upload/sftp_connection.hpp"

namespace trovela {

namespace {

// libssh2 signs with rsa-sha2-256/512 from version 1.11 on; older ones sign RSA keys with
// SHA-1 only.
bool signs_rsa_with_sha1_only()
{
    return libssh2_version(0x010b00) == nullptr;
}

// Whether the key file at `path` holds an RSA key: told by its ".pub" file beside it, else
// by its PEM header, else by the key type inside OpenSSH's own format.
bool is_rsa_key_file(const std::string& path)
{
    constexpr std::size_t kLimit = 64 * 1024;
    try {
        if (path_entry_exists(path + ".pub")) {
            return read_file(path + ".pub", kLimit).starts_with("ssh-rsa ");
        }
        const std::string text = read_file(path, kLimit);
        if (text.find("BEGIN RSA PRIVATE KEY") != std::string::npos) {
            return true;
        }
        const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
        const std::size_t start = text.find(begin);
        const std::size_t end = text.find("-----END", start);
        if (start == std::string::npos || end == std::string::npos) {
            return false;
        }
        std::string base64;
        for (const char c : text.substr(start + begin.size(), end - start - begin.size())) {
            if (c != '\n' && c != '\r') {
                base64 += c;
            }
        }
        const auto decoded = decode_base64(base64);
        return decoded && decoded->find(std::string("\0\0\0\x07ssh-rsa", 11)) != std::string::npos;
    } catch (const Error&) {
        return false;
    }
}

void log_in_with_key(const SshSession& session, const SftpSettings& settings,
                     const std::string& key)
{
    verbose_line(settings.verbose, "Using key-based authentication with key: {}", key);
    const std::string failed = fmt::format("Key-based authentication failed with key: {}", key);
    const std::string path = with_context(failed, [&] { return expand_home(key).string(); });
    // libssh2 words a missing or unreadable file vaguely, and would wait forever on a FIFO;
    // say which and why.
    if (const auto reason = unreadable_file_reason(path)) {
        throw Error(failed, fmt::format("Cannot read the key file {}: {}", path, *reason));
    }
    const char* passphrase = settings.password ? settings.password->c_str() : nullptr;
    const int rc = libssh2_userauth_publickey_fromfile_ex(
        session.get(), settings.username.data(), static_cast<unsigned>(settings.username.size()),
        nullptr, path.c_str(), passphrase);
    if (rc != 0) {
        std::string cause = session.last_error();
        if (signs_rsa_with_sha1_only() && is_rsa_key_file(path)) {
            cause +=
                ". The key is an RSA key, which this program can only sign with SHA-1 "
                "(ssh-rsa): OpenSSH 8.8 and later refuse that by default. Use an ed25519 or "
                "ECDSA key instead, or let the server accept ssh-rsa "
                "(PubkeyAcceptedAlgorithms +ssh-rsa)";
        }
        throw Error(failed, cause);
    }
}

void log_in_with_password(const SshSession& session, const SftpSettings& settings)
{
    verbose_line(settings.verbose, "Using password authentication");
    const std::string& password = *settings.password;
    const int rc = libssh2_userauth_password_ex(
        session.get(), settings.username.data(), static_cast<unsigned>(settings.username.size()),
        password.data(), static_cast<unsigned>(password.size()), nullptr);
    if (rc != 0) {
        throw Error("Password authentication failed", session.last_error());
    }
}

void log_in_with_agent(const SshSession& session, const SftpSettings& settings)
{
    verbose_line(settings.verbose, "Using SSH agent authentication");
    const std::string failed = "SSH agent authentication failed";
    const SshAgent agent(libssh2_agent_init(session.get()));
    if (!agent) {
        throw Error(failed, session.last_error());
    }
    if (const auto absence = ssh_agent_absence()) {
        throw Error(failed, *absence);
    }
    if (libssh2_agent_connect(agent.get()) != 0) {
        throw Error(failed,
                    fmt::format("Cannot connect to the SSH agent: {}", session.last_error()));
    }
    if (libssh2_agent_list_identities(agent.get()) != 0) {
        throw Error(failed, fmt::format("Cannot list the SSH agent's identities: {}",
                                        session.last_error()));
    }
    libssh2_agent_publickey* identity = nullptr;
    const int found = libssh2_agent_get_identity(agent.get(), &identity, nullptr);
    if (found < 0) {
        throw Error(failed, session.last_error());
    }
    if (found == 1 || identity == nullptr) {
        throw Error(failed, "The SSH agent holds no identities");
    }
    if (libssh2_agent_userauth(agent.get(), settings.username.c_str(), identity) != 0) {
        throw Error(failed, session.last_error());
    }
}

}  // namespace

void log_in(const SshSession& session, const SftpSettings& settings)
{
    if (settings.private_key) {
        log_in_with_key(session, settings, *settings.private_key);
    } else if (settings.password) {
        log_in_with_password(session, settings);
    } else {
        log_in_with_agent(session, settings);
    }
}

}  // namespace trovela
