/*
 * Runs a real ProFTPD SFTP server from files in a temporary folder. The constructor goes in a
 * fixed order: it makes an ECDSA host key, an empty authorized_keys file, and a passwd and group
 * file whose one user has a SHA-512 crypt hash of a random password. Then start_on_free_port calls
 * launch.prepare for each port it tries, which writes the configuration, and treats the pid file
 * as the sign that the server is listening. authorize() appends converted keys to the same
 * authorized_keys file the configuration names. The destructor stops the recorded pid.
 */
#include "support/proftpd_fixture.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/server_process.hpp"

namespace fs = std::filesystem;

namespace trovela::testing {

namespace {

constexpr const char* kProftpd = "/usr/sbin/proftpd";
constexpr const char* kModuleFolder = "/usr/lib/proftpd";

// Makes 20 characters, each drawn from std::random_device over the 33-letter alphabet.
std::string random_password()
{
    static constexpr std::string_view kAlphabet = "abcdefghijkmnopqrstuvwxyz23456789";
    std::random_device device;
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += kAlphabet[device() % kAlphabet.size()];
    }
    return text;
}

// Text without a newline comes back whole. Here it strips the newline that follows openssl's hash.
std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

}  // namespace

// Checks run in order, and the first one that fails gives the reason. Empty means all are met.
std::string proftpd_unavailable_reason()
{
    if (::access(kProftpd, X_OK) != 0) {
        return std::string(kProftpd) + " is not installed (package proftpd-core)";
    }
    if (::access((fs::path(kModuleFolder) / "mod_sftp.so").c_str(), R_OK) != 0) {
        return "ProFTPD's SFTP module is not installed (package proftpd-mod-crypto)";
    }
    if (::access("/usr/bin/openssl", X_OK) != 0) {
        return "openssl is not installed (package openssl)";
    }
    // The server switches to its users' identities, which takes root.
    if (::geteuid() != 0) {
        return "ProFTPD's SFTP server needs root";
    }
    return {};
}

ProftpdServer::ProftpdServer(ProftpdOptions options) : m_password(random_password())
{
    fs::permissions(m_dir.path(), fs::perms(0755));
    m_root = m_dir.path() / "remote";
    fs::create_directories(m_root);
    const fs::path host_key = m_dir.path() / "host_key";
    run_checked(
        {"ssh-keygen", "-q", "-t", "ecdsa", "-m", "PEM", "-N", "", "-f", host_key.string()});
    const std::string public_key = read_whole_file(host_key.string() + ".pub");
    // Keeps the first two space-separated fields, the key type and the base64 data, and drops the
    // trailing comment: "ecdsa-sha2-nistp256 AAAA... c" becomes "ecdsa-sha2-nistp256 AAAA...".
    m_host_key = public_key.substr(0, public_key.find(' ', public_key.find(' ') + 1));
    // The empty file exists before any authorize(), since the configuration names it.
    std::ofstream(m_dir.path() / "authorized_keys").close();

    // The password goes in on stdin. "-6" asks openssl for a SHA-512 crypt hash.
    const std::string hash =
        first_line(run_checked({"openssl", "passwd", "-6", "-stdin"}, {}, m_password + "\n"));
    const fs::path users = m_dir.path() / "passwd";
    const fs::path groups = m_dir.path() / "group";
    // The fields are name:hash:uid:gid::home:shell. The uid and gid are this process's, so the
    // virtual user acts as it.
    std::ofstream(users) << m_user << ":" << hash << ":" << ::geteuid() << ":" << ::getegid()
                         << "::" << m_root.string() << ":/bin/sh\n";
    std::ofstream(groups) << "trovela:x:" << ::getegid() << ":\n";
    // mod_auth_file refuses user files that others can read.
    fs::permissions(users, fs::perms(0600));
    fs::permissions(groups, fs::perms(0600));

    const fs::path config = m_dir.path() / "proftpd.conf";
    const fs::path output = m_dir.path() / "proftpd.out";
    ServerLaunch launch;
    launch.name = "proftpd";
    // Captures by reference and is called once per port tried, rewriting the configuration each
    // time.
    launch.prepare = [&](std::uint16_t port) {
        const std::string dir = m_dir.path().string();
        std::ofstream(config) << "ServerType standalone\n"
                              << "ServerName \"trovela test\"\n"
                              << "DefaultAddress 127.0.0.1\n"
                              << "SocketBindTight on\n"
                              << "Port " << port << "\n"
                              << "UseIPv6 off\n"
                              << "UseReverseDNS off\n"
                              << "PidFile " << dir << "/proftpd.pid\n"
                              << "ScoreboardFile " << dir << "/scoreboard\n"
                              << "DelayTable none\n"
                              << "WtmpLog off\n"
                              << "User root\nGroup root\n"
                              << "SystemLog " << dir << "/system.log\n"
                              << "TraceLog " << dir << "/trace.log\n"
                              << "Trace ssh2:8 sftp:7\n"
                              << "ModulePath " << kModuleFolder << "\n"
                              << "LoadModule mod_sftp.c\n"
                              << "AuthOrder mod_auth_file.c\n"
                              << "AuthUserFile " << users.string() << "\n"
                              << "AuthGroupFile " << groups.string() << "\n"
                              << "RequireValidShell off\n"
                              << "RootLogin on\n"
                              << "AllowOverwrite on\n"
                              << "SFTPEngine on\n"
                              << "SFTPLog " << dir << "/sftp.log\n"
                              << "SFTPHostKey " << host_key.string() << "\n"
                              << "SFTPAuthorizedUserKeys file:" << dir << "/authorized_keys\n"
                              << "SFTPAuthMethods publickey password\n"
                              << (options.posix_rename ? "" : "SFTPExtensions -posixRename\n")
                              << options.extra_config;
        return std::vector<std::string>{kProftpd, "-n", "-q", "-c", config.string()};
    };
    launch.output = output;
    // The pid file is written once the server listens.
    launch.listening = [&] { return fs::exists(m_dir.path() / "proftpd.pid"); };
    // Handed to start_on_free_port as the output text that marks a port clash.
    launch.port_taken = "in use";
    const RunningServer running = start_on_free_port(launch);
    m_pid = running.pid;
    m_port = running.port;
}

ProftpdServer::~ProftpdServer()
{
    stop(m_pid);
}

std::string ProftpdServer::known_hosts_line() const
{
    // The bracketed host with a port is the known_hosts form for a port other than 22.
    return "[127.0.0.1]:" + std::to_string(m_port) + " " + m_host_key + "\n";
}

std::string ProftpdServer::log() const
{
    return read_whole_file(m_dir.path() / "sftp.log") + read_whole_file(m_dir.path() / "trace.log");
}

void ProftpdServer::authorize(const std::string& public_line)
{
    const TempDir scratch;
    const fs::path key = scratch.write("key.pub", public_line);
    // Append mode lets several keys accumulate. The ssh-keygen -e output is what mod_sftp reads.
    std::ofstream(m_dir.path() / "authorized_keys", std::ios::app)
        << run_checked({"ssh-keygen", "-e", "-f", key.string()});
}

}  // namespace trovela::testing
