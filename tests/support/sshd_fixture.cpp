/*
 * Sets up a private OpenSSH server on a loopback port for tests, together with the client-side
 * pieces around it: a temporary HOME with known_hosts, an ssh-agent and a system user with a
 * password. SshdServer generates a host key, writes an sshd_config for each port that
 * start_on_free_port tries, and waits until sshd's log reports that it is listening; its
 * destructor stops the server. Key pairs come from ssh-keygen through run_checked, and public key
 * lines are appended to the server's authorized_keys by authorize or admit_new_key. The
 * unavailable_reason functions return an empty string when these fixtures can run here, and
 * otherwise a message saying why not.
 */
#include "support/sshd_fixture.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/server_process.hpp"

namespace fs = std::filesystem;

namespace trovela::testing {

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kPrivilegeSeparationDir = "/run/sshd";

std::string current_user()
{
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr) {
        throw std::runtime_error("the current user has no name");
    }
    return entry->pw_name;
}

std::string random_text(size_t length)
{
    // The alphabet leaves out the lookalikes l, I, O, 0 and 1.
    static constexpr std::string_view kAlphabet =
        "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device device;
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += kAlphabet[device() % kAlphabet.size()];
    }
    return text;
}

// The first two fields of a public key line: type and base64 key.
std::string key_field(const std::string& public_line)
{
    // For "ssh-ed25519 AAAA... trovela-test\n", the second search stops at the space before the
    // comment and the result is "ssh-ed25519 AAAA..."; a line with no comment stops at the newline
    // instead.
    const size_t first = public_line.find(' ');
    const size_t second = public_line.find_first_of(" \n", first + 1);
    return public_line.substr(0, second);
}

}  // namespace

std::string sshd_unavailable_reason()
{
    if (::access(kSshd, X_OK) != 0) {
        return std::string(kSshd) + " is not installed (package openssh-server)";
    }
    if (::access("/usr/bin/ssh-keygen", X_OK) != 0) {
        return "ssh-keygen is not installed (package openssh-client)";
    }
    std::error_code ignored;
    // Creation errors are ignored because the is_directory check below decides.
    fs::create_directories(kPrivilegeSeparationDir, ignored);
    if (!fs::is_directory(kPrivilegeSeparationDir)) {
        return std::string("sshd needs the folder ") + kPrivilegeSeparationDir +
               ", which cannot be created here";
    }
    return {};
}

std::string make_key_pair(const fs::path& path, const std::string& passphrase,
                          const std::string& type)
{
    // The private key goes to `path` and the public key to `path`.pub; -N sets the passphrase, and
    // an empty one means none.
    run_checked({"ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", "trovela-test", "-f",
                 path.string()});
    return read_whole_file(path.string() + ".pub");
}

std::string SshdServer::chroot_unavailable_reason()
{
    if (::geteuid() != 0) {
        return "a chrooted SFTP server needs root";
    }
    return {};
}

// Every folder on the way to a chroot folder must belong to root and be writable by root
// alone, which rules out anything below /tmp; /run qualifies.
SshdServer::OwnedFolder::~OwnedFolder()
{
    // An empty path means no chroot folder was made; removal errors are ignored because this runs
    // in a destructor.
    if (!path.empty()) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

SshdServer::SshdServer(SshdOptions options) : m_user(current_user()), m_key_type(options.key_type)
{
    // sshd's session processes may run as another user: let them reach the folders.
    fs::permissions(m_dir.path(), fs::perms(0755));
    if (options.chroot) {
        std::string pattern = "/run/trovela-sftp-XXXXXX";
        // mkdtemp fills in the XXXXXX and creates the folder with mode 0700, which the next line
        // widens to 0755.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create the chroot folder");
        }
        m_chroot.path = pattern;
        m_root = pattern;
        fs::permissions(m_root, fs::perms(0755));
    } else {
        m_root = m_dir.path() / "remote";
        fs::create_directories(m_root);
    }
    // With ChrootDirectory set, the SFTP server sees paths relative to the chroot, so its start
    // folder is "/".
    const std::string sftp_start = options.chroot ? "/" : m_root.string();
    const fs::path host_key = m_dir.path() / "host_key";
    // Only the key type and base64 fields are kept, for known_hosts_line.
    m_host_key = key_field(make_key_pair(host_key, "", m_key_type));
    const fs::path authorized = m_dir.path() / "authorized_keys";
    // An empty authorized_keys exists before sshd starts; authorize appends keys to it later.
    std::ofstream(authorized).close();
    const fs::path config = m_dir.path() / "sshd_config";
    const fs::path log = m_dir.path() / "sshd.log";
    // internal-sftp logs to syslog only; sftp-server's -e sends its log to standard error,
    // which the login shell sends to a file here.
    const std::string sftp_command =
        options.log_sftp_requests ? "/usr/lib/openssh/sftp-server -e -l INFO -d " + sftp_start +
                                        " 2>>" + (m_dir.path() / "sftp-server.log").string()
                                  : "internal-sftp -d " + sftp_start;

    ServerLaunch launch;
    launch.name = "sshd";
    // The lambdas capture locals by reference, which holds because start_on_free_port calls them
    // before the constructor returns; prepare rewrites the config for each port tried.
    launch.prepare = [&](std::uint16_t port) {
        std::ofstream(config) << "ListenAddress 127.0.0.1\n"
                              << "Port " << port << "\n"
                              << "HostKey " << host_key.string() << "\n"
                              << "PidFile none\n"
                              << "AuthorizedKeysFile " << authorized.string() << "\n"
                              << "PermitRootLogin yes\n"
                              << "StrictModes no\n"
                              << "UsePAM no\n"
                              << "PasswordAuthentication yes\n"
                              << "KbdInteractiveAuthentication no\n"
                              << "PubkeyAuthentication yes\n"
                              << "MaxAuthTries 10\n"
                              << "LogLevel DEBUG2\n"
                              << "Subsystem sftp " << sftp_command << "\n"
                              << (options.chroot ? "ChrootDirectory " + m_root.string() + "\n" : "")
                              << options.extra_config;
        // -D keeps sshd in the foreground so the spawned pid is the server itself, and -e sends
        // its log to standard error, which spawn appends to sshd.log.
        return std::vector<std::string>{kSshd, "-D", "-e", "-f", config.string()};
    };
    launch.output = log;
    launch.listening = [&] {
        return read_whole_file(log).find("Server listening on") != std::string::npos;
    };
    launch.port_taken = "Address already in use";
    const RunningServer running = start_on_free_port(launch);
    m_pid = running.pid;
    m_port = running.port;
}

SshdServer::~SshdServer()
{
    stop(m_pid);
}

std::string SshdServer::known_hosts_line() const
{
    return "[127.0.0.1]:" + std::to_string(m_port) + " " + m_host_key + "\n";
}

std::string SshdServer::log() const
{
    return read_whole_file(m_dir.path() / "sshd.log") +
           read_whole_file(m_dir.path() / "sftp-server.log");
}

void SshdServer::authorize(const std::string& public_line)
{
    // The line is appended as given, with no newline added.
    std::ofstream(m_dir.path() / "authorized_keys", std::ios::app) << public_line;
}

fs::path SshdServer::admit_new_key(const fs::path& home)
{
    const fs::path key = home / ".ssh" / ("id_" + m_key_type);
    fs::create_directories(key.parent_path());
    authorize(make_key_pair(key, "", m_key_type));
    std::ofstream(home / ".ssh" / "known_hosts", std::ios::trunc) << known_hosts_line() << "\n";
    return key;
}

void SshdServer::give_root_to(uid_t owner, gid_t group) const
{
    if (::chown(m_root.c_str(), owner, group) != 0) {
        throw std::runtime_error("chown of the SFTP folder failed");
    }
}

// HOME is set to the temporary folder through ScopedEnv when the object is built, so ssh and
// trovela look for ~/.ssh there.
TestHome::TestHome() : m_home("HOME", m_dir.path().c_str())
{
    fs::create_directories(m_dir.path() / ".ssh");
}

void TestHome::write_known_hosts(const std::string& content) const
{
    m_dir.write(".ssh/known_hosts", content);
}

void TestHome::hash_known_hosts() const
{
    run_checked({"ssh-keygen", "-q", "-H", "-f", (m_dir.path() / ".ssh/known_hosts").string()});
}

SshAgentProcess::SshAgentProcess() : m_socket(m_dir.path() / "agent.sock")
{
    // -D keeps ssh-agent in the foreground and -a makes it listen on the given socket path; the
    // loop below polls every 10 ms for up to 10 seconds until that socket exists.
    m_pid = spawn({"ssh-agent", "-D", "-a", m_socket.string()}, m_dir.path() / "agent.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(m_socket)) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop(m_pid);
            throw std::runtime_error("ssh-agent did not start: " +
                                     read_whole_file(m_dir.path() / "agent.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SSH_AUTH_SOCK is set only once the socket exists; the destructor drops it before stopping
    // the agent.
    m_env = std::make_unique<ScopedEnv>("SSH_AUTH_SOCK", m_socket.c_str());
}

SshAgentProcess::~SshAgentProcess()
{
    m_env.reset();
    stop(m_pid);
}

void SshAgentProcess::add(const fs::path& path) const
{
    run_checked({"ssh-add", "-q", path.string()}, {{"SSH_AUTH_SOCK", m_socket.string()}});
}

bool PasswordUser::can_create()
{
    return ::geteuid() == 0 && ::access("/usr/sbin/useradd", X_OK) == 0 &&
           ::access("/usr/sbin/chpasswd", X_OK) == 0;
}

PasswordUser::PasswordUser() : m_name("trovela-sftp-test"), m_password(random_text(24))
{
    // The exclusive flock makes tests in other processes that need the same fixed user name wait;
    // the lock is held until the destructor closes the file.
    m_lock = ::open("/tmp/trovela-sftp-test-user.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock the test user");
    }
    // A user left by an earlier run is reused rather than created again.
    if (::getpwnam(m_name.c_str()) == nullptr) {
        run_checked({"/usr/sbin/useradd", "--no-create-home", "--home-dir", "/nonexistent",
                     "--shell", "/usr/sbin/nologin", m_name});
    }
    // chpasswd reads "name:password" lines from standard input, so each instance sets a new random
    // password.
    run_checked({"/usr/sbin/chpasswd"}, {}, m_name + ":" + m_password + "\n");
    const passwd* entry = ::getpwnam(m_name.c_str());
    if (entry == nullptr) {
        throw std::runtime_error("the test user was not created");
    }
    m_uid = entry->pw_uid;
    m_gid = entry->pw_gid;
}

PasswordUser::~PasswordUser()
{
    try {
        run_checked({"/usr/sbin/userdel", m_name});
    } catch (const std::exception&) {
        // Left for the next test to reuse; its password is changed then.
    }
    ::close(m_lock);
}

}  // namespace trovela::testing
