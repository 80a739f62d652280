// Host key checking with libssh2's known-hosts functions, fed from the OpenSSH file.
#include "core/net/ssh_host_key.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/files/user_home.hpp"
#include "core/net/known_hosts.hpp"
#include "core/net/ssh_algorithms.hpp"
#include "core/text/base64.hpp"
#include "core/text/text.hpp"

namespace trovela {

std::filesystem::path user_known_hosts_file()
{
    return home_directory() / ".ssh" / "known_hosts";
}

namespace {

struct HostKeyType {
    int knownhost_type;     // LIBSSH2_KNOWNHOST_KEY_*
    std::string_view name;  // as written in known_hosts
};

HostKeyType host_key_type(int hostkey_type)
{
    switch (hostkey_type) {
        case LIBSSH2_HOSTKEY_TYPE_RSA:
            return {LIBSSH2_KNOWNHOST_KEY_SSHRSA, "ssh-rsa"};
        case LIBSSH2_HOSTKEY_TYPE_DSS:
            return {LIBSSH2_KNOWNHOST_KEY_SSHDSS, "ssh-dss"};
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
            return {LIBSSH2_KNOWNHOST_KEY_ECDSA_256, "ecdsa-sha2-nistp256"};
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
            return {LIBSSH2_KNOWNHOST_KEY_ECDSA_384, "ecdsa-sha2-nistp384"};
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
            return {LIBSSH2_KNOWNHOST_KEY_ECDSA_521, "ecdsa-sha2-nistp521"};
        case LIBSSH2_HOSTKEY_TYPE_ED25519:
            return {LIBSSH2_KNOWNHOST_KEY_ED25519, "ssh-ed25519"};
        default:
            return {LIBSSH2_KNOWNHOST_KEY_UNKNOWN, "unknown"};
    }
}

// "SHA256:" and the unpadded base64 of the key's SHA-256, as OpenSSH shows fingerprints.
std::string fingerprint(LIBSSH2_SESSION* session)
{
    const char* hash = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
    if (hash == nullptr) {
        return "(fingerprint unavailable)";
    }
    std::string text = encode_base64(std::string_view(hash, 32));
    while (text.ends_with('=')) {
        text.pop_back();
    }
    return "SHA256:" + text;
}

// keyscan_command for the file at `known_hosts_path`, as things are on this machine.
std::string add_key_command(std::string_view host, std::uint16_t port,
                            const std::filesystem::path& known_hosts_path)
{
    return keyscan_command(host, port, known_hosts_path,
                           path_entry_exists(known_hosts_path.parent_path()));
}

}  // namespace

std::string keyscan_command(std::string_view host, std::uint16_t port,
                            const std::filesystem::path& known_hosts_path, bool folder_exists,
                            Platform platform)
{
    const std::string port_option = port == 22 ? "" : fmt::format("-p {} ", port);
    if (platform == Platform::windows) {
        // cmd knows no "~": the file is named in full, quoted for the spaces of user folders.
        const std::string folder = known_hosts_path.parent_path().string();
        const std::string make_folder =
            folder_exists ? "" : fmt::format("mkdir \"{}\" && ", folder);
        return fmt::format("{}ssh-keyscan {}{} >> \"{}\"", make_folder, port_option,
                           shell_word(host, platform), known_hosts_path.string());
    }
    // The shell could not open the file for appending in a folder that does not exist.
    const std::string make_folder = folder_exists ? "" : "mkdir -p -m 700 ~/.ssh && ";
    return fmt::format("{}ssh-keyscan {}{} >> ~/.ssh/known_hosts", make_folder, port_option,
                       shell_word(host, platform));
}

KnownHostsFile read_known_hosts(const std::filesystem::path& path)
{
    if (!path_entry_exists(path)) {
        return {path, {}};
    }
    return {path, with_context(fmt::format("Failed to read known hosts file {}", path.string()),
                               [&] { return read_file(path, kLargeFileLimit); })};
}

void offer_algorithms_for_host(const SshSession& session, const KnownHostsFile& known_hosts,
                               std::string_view host, std::uint16_t port)
{
    offer_ssh_algorithms(session,
                         known_host_key_types(known_hosts.text, known_hosts_name(host, port)));
}

void verify_host_key(const SshSession& session, const KnownHostsFile& known_hosts,
                     std::string_view host, std::uint16_t port)
{
    const std::string failed =
        fmt::format("Host key verification failed for {} port {}", host, port);
    size_t key_length = 0;
    int raw_type = LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
    const char* key = libssh2_session_hostkey(session.get(), &key_length, &raw_type);
    if (key == nullptr) {
        throw Error(failed, "The server sent no host key");
    }
    const HostKeyType type = host_key_type(raw_type);
    if (type.knownhost_type == LIBSSH2_KNOWNHOST_KEY_UNKNOWN) {
        throw Error(failed, "The server's host key is of a type this program cannot check");
    }

    // The name is formed here, as OpenSSH records it, and checked alone: libssh2 would
    // otherwise also accept a key recorded for the host's port 22 on any other port.
    const std::string name = known_hosts_name(host, port);
    const std::string offered =
        fmt::format("The server offered the {} key {}", type.name, fingerprint(session.get()));
    // Checked first: a line that accepts the key does not outweigh its revocation.
    if (const auto line = revoked_key_line(known_hosts.text, std::string_view(key, key_length))) {
        throw Error(failed + ": the host key has been revoked",
                    fmt::format("{}, which line {} of {} marks as revoked (@revoked). The key "
                                "must not be trusted; it may have been stolen. Do not connect "
                                "until the server's administrator has replaced it, then add the "
                                "new key with: {}",
                                offered, *line, known_hosts.path.string(),
                                add_key_command(host, port, known_hosts.path)));
    }

    const KnownHosts hosts(libssh2_knownhost_init(session.get()));
    if (!hosts) {
        throw Error(failed, session.last_error());
    }
    // Line by line, so that one entry libssh2 cannot parse (a marker, a key type it does not
    // know) does not hide the entries after it.
    for (const std::string_view line : split_lines(known_hosts.text)) {
        const std::string_view entry = trim(line);
        if (entry.empty() || entry.starts_with('#') || entry.starts_with('@')) {
            continue;
        }
        const std::string text(entry);  // libssh2 reads up to a terminating zero
        libssh2_knownhost_readline(hosts.get(), text.c_str(), text.size(),
                                   LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    }

    const int check = libssh2_knownhost_checkp(
        hosts.get(), name.c_str(), -1, key, key_length,
        LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | type.knownhost_type, nullptr);
    switch (check) {
        case LIBSSH2_KNOWNHOST_CHECK_MATCH:
            return;
        case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
            throw Error(
                failed + ": the host key has changed",
                fmt::format(
                    "{}, which differs from the key recorded for {} in {}. Someone may be "
                    "intercepting the connection. If the server's key was replaced on "
                    "purpose, remove the old entry with: ssh-keygen -R {}, then add the new "
                    "key with: {}",
                    offered, name, known_hosts.path.string(), shell_word(name),
                    add_key_command(host, port, known_hosts.path)));
        case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
            throw Error(failed + ": the host is not in the known hosts file",
                        fmt::format("{}, which is not recorded for {} in {}. If that is the "
                                    "server's key, add it with: {}",
                                    offered, name, known_hosts.path.string(),
                                    add_key_command(host, port, known_hosts.path)));
        default:
            throw Error(failed, session.last_error());
    }
}

}  // namespace trovela
