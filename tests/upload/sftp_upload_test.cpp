// upload_via_sftp against a real OpenSSH server on loopback.
#include "upload/sftp_upload.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "core/error.hpp"
#include "support/sshd_fixture.hpp"
#include "support/temp_dir.hpp"
#include "upload/sftp_connection.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::PasswordUser;
using testing::SshAgentProcess;
using testing::SshdOptions;
using testing::SshdServer;
using testing::TempDir;
using testing::TestHome;

std::string random_bytes(size_t size)
{
    std::mt19937 generator(42);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

// Records what the transfer reports, per file.
struct ProgressLog {
    std::vector<std::uint64_t> totals;
    std::vector<std::vector<std::uint64_t>> positions;
    std::vector<bool> finished;  // per file: arrived or not
};

class RecordingProgress final : public TransferProgress {
public:
    explicit RecordingProgress(ProgressLog& log) : m_log(log) {}
    void set_position(std::uint64_t bytes) override { m_log.positions.back().push_back(bytes); }
    void finish(bool arrived) override { m_log.finished.push_back(arrived); }

private:
    ProgressLog& m_log;
};

ProgressFactory recording(ProgressLog& log)
{
    return [&log](std::uint64_t total) {
        log.totals.push_back(total);
        log.positions.emplace_back();
        return std::make_unique<RecordingProgress>(log);
    };
}

// What the server logged after `mark` (an earlier size of its log), once it has seen the
// client go.
std::string log_since(const SshdServer& server, size_t mark)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string log = server.log().substr(mark);
    while (log.find("isconnect") == std::string::npos &&
           log.find("Connection closed") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = server.log().substr(mark);
    }
    return log;
}

Error upload_error(const SftpSettings& settings, const SftpLimits& limits = {})
{
    try {
        upload_via_sftp(settings, {{"missing.apk", "x.apk"}}, {}, limits);
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "the upload did not fail";
    return Error("no error");
}

class SftpUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        TROVELA_SKIP_WITHOUT_SSHD();
        start_server();
    }

    void start_server(SshdOptions options = {})
    {
        server = std::make_unique<SshdServer>(options);
        key = home.path() / ".ssh" / "id_ed25519";
        if (!fs::exists(key)) {
            key_line = testing::make_key_pair(key);
        }
        server->authorize(key_line);
        home.write_known_hosts(server->known_hosts_line());
    }

    [[nodiscard]] SftpSettings settings() const
    {
        SftpSettings settings;
        settings.host = "127.0.0.1";
        settings.port = server->port();
        settings.username = server->user();
        settings.remote_dir = ".";
        settings.private_key = key.string();
        return settings;
    }

    [[nodiscard]] std::string local(const std::string& name, const std::string& content) const
    {
        return files.write(name, content).string();
    }

    [[nodiscard]] std::string remote(const fs::path& relative) const
    {
        std::ifstream in(server->root() / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Every name below the server's folder, temporary files included.
    [[nodiscard]] std::set<std::string> remote_names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(server->root())) {
            names.insert(fs::relative(entry.path(), server->root()).string());
        }
        return names;
    }

    TestHome home;
    TempDir files;
    std::unique_ptr<SshdServer> server;
    fs::path key;
    std::string key_line;
};

TEST_F(SftpUpload, SendsEachFileInOrderAndRecordsEveryOutcome)
{
    const std::string content = random_bytes(1024 * 1024 + 123);
    const std::string app = local("build/app-arm64_v8a-release.apk", content);
    const std::string empty = local("build/empty.apk", "");
    SftpSettings config = settings();
    config.download_base_url = "https://dl.example.com/apps/";
    const std::vector<UploadMapping> mappings = {
        {app, "myapp-1.0.0-arm64-v8a.apk"},
        {(files.path() / "build/deleted.apk").string(), "deleted.apk"},
        {empty, "empty.apk"},
    };
    ProgressLog progress;
    SftpLimits limits;
    limits.write_window = 64 * 1024;  // many refills of the window for one file

    const auto results = upload_via_sftp(config, mappings, recording(progress), limits);

    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    EXPECT_EQ(results[0].local_path, app);
    EXPECT_EQ(results[0].remote_path, "myapp-1.0.0-arm64-v8a.apk");
    EXPECT_EQ(results[0].architecture, "arm64-v8a");
    EXPECT_EQ(results[0].download_url, "https://dl.example.com/apps/myapp-1.0.0-arm64-v8a.apk");
    EXPECT_EQ(results[0].error, std::nullopt);

    EXPECT_FALSE(results[1].success);
    EXPECT_EQ(results[1].error, "File not found: No such file or directory");
    EXPECT_EQ(results[1].download_url, std::nullopt);
    EXPECT_EQ(results[1].remote_path, "deleted.apk");

    EXPECT_TRUE(results[2].success) << results[2].error.value_or("");
    EXPECT_EQ(results[2].architecture, "universal");

    EXPECT_EQ(remote("myapp-1.0.0-arm64-v8a.apk"), content);
    EXPECT_EQ(remote("empty.apk"), "");
    EXPECT_EQ(remote_names(), (std::set<std::string>{"myapp-1.0.0-arm64-v8a.apk", "empty.apk"}));
    for (const char* name : {"myapp-1.0.0-arm64-v8a.apk", "empty.apk"}) {
        struct stat info {};
        ASSERT_EQ(::stat((server->root() / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << name;
    }

    // One bar per opened file (none for the missing one), moving forward to the end.
    EXPECT_EQ(progress.totals, (std::vector<std::uint64_t>{content.size(), 0}));
    EXPECT_EQ(progress.finished, (std::vector<bool>{true, true}));
    ASSERT_FALSE(progress.positions[0].empty());
    EXPECT_TRUE(std::is_sorted(progress.positions[0].begin(), progress.positions[0].end()));
    EXPECT_EQ(progress.positions[0].back(), content.size());
    EXPECT_TRUE(progress.positions[1].empty());
}

TEST_F(SftpUpload, RemoteFolderFormsDecideWhereFilesLand)
{
    fs::create_directories(server->root() / "uploads");
    fs::create_directories(server->root() / "abs");
    const std::string app = local("app.apk", "payload");
    const std::string absolute = (server->root() / "abs").string() + "/";
    const struct {
        std::string remote_dir;
        std::string remote_path;
        fs::path lands_at;
    } cases[] = {
        {".", "a.apk", "a.apk"},
        {"", "b.apk", "b.apk"},
        {"uploads/", "uploads/c.apk", "uploads/c.apk"},
        {"uploads", "uploads/d.apk", "uploads/d.apk"},
        {absolute, absolute + "e.apk", "abs/e.apk"},
    };
    char name = 'a';
    for (const auto& test : cases) {
        SftpSettings config = settings();
        config.remote_dir = test.remote_dir;
        config.download_base_url = "https://dl.example.com";
        const std::string remote_name = std::string(1, name++) + ".apk";
        const auto results = upload_via_sftp(config, {{app, remote_name}}, {});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].success) << test.remote_dir << ": " << results[0].error.value_or("");
        EXPECT_EQ(results[0].remote_path, test.remote_path);
        // The link names the file alone, whatever the folder.
        EXPECT_EQ(results[0].download_url, "https://dl.example.com/" + remote_name);
        EXPECT_EQ(remote(test.lands_at), "payload") << test.remote_dir;
    }
}

TEST_F(SftpUpload, RootFolderOfAConfinedServer)
{
    if (const std::string reason = SshdServer::chroot_unavailable_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    start_server(SshdOptions{.chroot = true});
    SftpSettings config = settings();
    config.remote_dir = "/";
    const auto results = upload_via_sftp(config, {{local("app.apk", "rooted"), "app.apk"}}, {});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    EXPECT_EQ(results[0].remote_path, "/app.apk");
    EXPECT_EQ(remote("app.apk"), "rooted");
}

TEST_F(SftpUpload, ReplacesAnOlderFileAndAFailedFileLeavesItUntouched)
{
    std::ofstream(server->root() / "app.apk") << "old build";
    auto results = upload_via_sftp(settings(), {{local("app.apk", "new build"), "app.apk"}}, {});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    EXPECT_EQ(remote("app.apk"), "new build");

    // A folder opens but cannot be read: the copy fails after the remote file was created.
    fs::create_directories(files.path() / "folder.apk");
    ProgressLog progress;
    results = upload_via_sftp(settings(), {{(files.path() / "folder.apk").string(), "app.apk"}},
                              recording(progress));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(progress.finished, std::vector<bool>{false});
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].error, "Is a directory");
    EXPECT_EQ(remote("app.apk"), "new build");
    EXPECT_EQ(remote_names(), std::set<std::string>{"app.apk"});
}

TEST_F(SftpUpload, MissingRemoteFolderFailsEachFileButNotTheUpload)
{
    SftpSettings config = settings();
    config.remote_dir = "no/such/folder";
    config.download_base_url = "https://dl.example.com";
    const std::string app = local("app.apk", "x");
    const auto results = upload_via_sftp(config, {{app, "a.apk"}, {app, "b.apk"}}, {});
    ASSERT_EQ(results.size(), 2u);
    for (const UploadResult& result : results) {
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.error.value_or("").starts_with("Failed to create remote file: "))
            << result.error.value_or("");
        EXPECT_NE(result.error.value_or("").find("no such file"), std::string::npos);
        EXPECT_EQ(result.download_url, std::nullopt);
    }
    EXPECT_EQ(results[1].remote_path, "no/such/folder/b.apk");
    EXPECT_TRUE(remote_names().empty());
}

TEST_F(SftpUpload, VerboseLinesTellEachStepAndNothingSecret)
{
    SftpSettings config = settings();
    config.verbose = true;
    config.password = "not-a-real-passphrase";
    const std::string key_file =
        testing::make_key_pair(files.path() / "locked", "not-a-real-passphrase");
    server->authorize(key_file);
    config.private_key = (files.path() / "locked").string();
    ::testing::internal::CaptureStderr();
    const auto results = upload_via_sftp(config, {}, {});
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string address = "127.0.0.1:" + std::to_string(server->port());
    EXPECT_EQ(err, "[verbose] Resolving " + address + "...\n" +
                       "[verbose] Resolved to 1 address(es):\n"
                       "[verbose]   - " +
                       address + "\n" + "[verbose] Trying to connect to " + address + "...\n" +
                       "[verbose] Connected to " + address + "\n" +
                       "[verbose] Creating SSH session...\n"
                       "[verbose] Performing SSH handshake...\n"
                       "[verbose] SSH handshake successful\n"
                       "[verbose] Authenticating as user '" +
                       server->user() + "'...\n" +
                       "[verbose] Using key-based authentication with key: " + *config.private_key +
                       "\n" + "[verbose] Authentication successful!\n");
    EXPECT_TRUE(results.empty());
}

// --- host key ---

TEST_F(SftpUpload, HostKeyIsCheckedBeforeAnyCredentialIsSent)
{
    const std::string port = std::to_string(server->port());
    const std::string other_key = testing::make_key_pair(files.path() / "other_host_key");
    const std::string other_key_field = other_key.substr(0, other_key.rfind(' '));
    enum class Outcome { accepted, unknown, changed };
    const struct {
        const char* name;
        std::string known_hosts;  // empty: no file at all
        bool hashed;
        Outcome outcome;
    } cases[] = {
        {"plain [host]:port entry", server->known_hosts_line(), false, Outcome::accepted},
        {"hashed entry", server->known_hosts_line(), true, Outcome::accepted},
        {"listed with other hosts",
         "@revoked other.example " + other_key_field + "\nother.example " + other_key_field +
             "\n[127.0.0.1]:" + port + ",[localhost]:" + port + " " + server->host_key() + "\n",
         false, Outcome::accepted},
        {"no known_hosts file", "", false, Outcome::unknown},
        {"entry for port 22 only", "127.0.0.1 " + server->host_key() + "\n", false,
         Outcome::unknown},
        {"other host only", "[127.0.0.2]:" + port + " " + server->host_key() + "\n", true,
         Outcome::unknown},
        {"different key", "[127.0.0.1]:" + port + " " + other_key_field + "\n", false,
         Outcome::changed},
        {"different key, hashed", "[127.0.0.1]:" + port + " " + other_key_field + "\n", true,
         Outcome::changed},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove(home.path() / ".ssh" / "known_hosts");
        if (!test.known_hosts.empty()) {
            home.write_known_hosts(test.known_hosts);
            if (test.hashed) {
                home.hash_known_hosts();
            }
        }
        if (test.outcome == Outcome::accepted) {
            EXPECT_NO_THROW(upload_via_sftp(settings(), {}, {}));
            continue;
        }
        // A password login is chosen, so that a leak would show as a password attempt.
        SftpSettings config = settings();
        config.private_key.reset();
        config.password = "never-sent";
        const size_t mark = server->log().size();
        const Error error = upload_error(config);
        EXPECT_EQ(error.message(), "Host key verification failed for 127.0.0.1 port " + port +
                                       (test.outcome == Outcome::unknown
                                            ? ": the host is not in the known hosts file"
                                            : ": the host key has changed"));
        ASSERT_EQ(error.causes().size(), 1u);
        const std::string cause = error.causes()[0];
        EXPECT_NE(cause.find("ssh-keyscan -p " + port + " 127.0.0.1 >> ~/.ssh/known_hosts"),
                  std::string::npos)
            << cause;
        EXPECT_NE(cause.find("The server offered the ssh-ed25519 key SHA256:"), std::string::npos)
            << cause;
        const std::string log = log_since(*server, mark);
        EXPECT_NE(log.find("kex"), std::string::npos) << log;
        EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
    }
}

// --- logins ---

TEST_F(SftpUpload, KeyLoginsByPrecedence)
{
    const fs::path locked = files.path() / "locked_key";
    server->authorize(testing::make_key_pair(locked, "open sesame"));
    const fs::path stranger = files.path() / "stranger_key";
    testing::make_key_pair(stranger);
    const std::string missing = (files.path() / "no_key").string();

    const struct {
        const char* name;
        std::string key;
        std::optional<std::string> password;
        std::string cause;  // empty: the login succeeds
    } cases[] = {
        {"key from the home folder", "~/.ssh/id_ed25519", std::nullopt, ""},
        {"key with its pass phrase in the password", locked.string(), "open sesame", ""},
        {"wrong pass phrase", locked.string(), "wrong", "Unable to"},
        {"key the server does not know", stranger.string(), "a password", "Username/PublicKey"},
        {"key file missing", missing, std::nullopt,
         "Cannot read the key file " + missing + ": No such file or directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SftpSettings config = settings();
        config.private_key = test.key;
        config.password = test.password;
        if (test.cause.empty()) {
            EXPECT_NO_THROW(upload_via_sftp(config, {}, {}));
            continue;
        }
        const size_t mark = server->log().size();
        const Error error = upload_error(config);
        EXPECT_EQ(error.message(), "Key-based authentication failed with key: " + test.key);
        ASSERT_EQ(error.causes().size(), 1u);
        EXPECT_NE(error.causes()[0].find(test.cause), std::string::npos) << error.causes()[0];
        // The key alone is tried: no fall-back to the password.
        EXPECT_EQ(log_since(*server, mark).find("method password"), std::string::npos);
    }
}

TEST_F(SftpUpload, AgentLoginUsesTheAgentsFirstIdentity)
{
    SftpSettings config = settings();
    config.private_key.reset();
    {
        const testing::ScopedEnv no_agent("SSH_AUTH_SOCK", nullptr);
        const Error error = upload_error(config);
        EXPECT_EQ(error.message(), "SSH agent authentication failed");
    }
    SshAgentProcess agent;
    Error error = upload_error(config);
    EXPECT_EQ(error.message(), "SSH agent authentication failed");
    EXPECT_EQ(error.causes(), std::vector<std::string>{"The SSH agent holds no identities"});

    agent.add(key);
    const std::string app = local("app.apk", "via agent");
    const auto results = upload_via_sftp(config, {{app, "app.apk"}}, {});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    EXPECT_EQ(remote("app.apk"), "via agent");
}

TEST_F(SftpUpload, PasswordLogin)
{
    if (!PasswordUser::can_create()) {
        GTEST_SKIP() << "password logins need a local user, which only root can create";
    }
    const PasswordUser user;
    server->give_root_to(user.uid(), user.gid());
    SftpSettings config = settings();
    config.username = user.name();
    config.private_key.reset();
    config.password = user.password();
    const auto results =
        upload_via_sftp(config, {{local("app.apk", "by password"), "app.apk"}}, {});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    struct stat info {};
    ASSERT_EQ(::stat((server->root() / "app.apk").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user.uid());

    config.password = "wrong " + user.password();
    const Error error = upload_error(config);
    EXPECT_EQ(error.message(), "Password authentication failed");
    const std::string report = format_error_report(error);
    EXPECT_EQ(report.find(user.password()), std::string::npos);
}

// --- connection ---

std::uint16_t closed_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(SftpUpload, ConnectionFailuresAreErrorsOfTheWholeUpload)
{
    SftpSettings config = settings();
    config.port = closed_port();
    EXPECT_EQ(
        upload_error(config).message(),
        "Failed to connect to 127.0.0.1:" + std::to_string(config.port) + ": Connection refused");

    // A name longer than DNS allows fails in the resolver without asking any server.
    config.host = std::string(70, 'a') + ".invalid";
    const Error unresolved = upload_error(config);
    EXPECT_EQ(unresolved.message(), "Failed to resolve hostname: " + config.host);
    EXPECT_EQ(unresolved.causes().size(), 1u);
}

TEST_F(SftpUpload, ConnectTriesEachAddressInTurn)
{
    const auto closed = resolve_tcp("127.0.0.1", closed_port());
    const auto open = resolve_tcp("127.0.0.1", server->port());
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_EQ(open.size(), 1u);
    ::testing::internal::CaptureStderr();
    const Fd socket =
        connect_first({closed[0], open[0]}, "somehost:22", std::chrono::seconds(5), true);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(socket.valid());
    EXPECT_EQ(err, "[verbose] Trying to connect to " + closed[0].text() + "...\n" +
                       "[verbose] Failed to connect to " + closed[0].text() +
                       ": Connection refused\n" + "[verbose] Trying to connect to " +
                       open[0].text() + "...\n" + "[verbose] Connected to " + open[0].text() +
                       "\n");
}

TEST_F(SftpUpload, SilentServerEndsTheHandshakeAfterTheTimeout)
{
    // The kernel accepts connections on a listening socket without the program answering.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const Fd owner(listener);

    SftpSettings config = settings();
    config.port = ntohs(address.sin_port);
    SftpLimits limits;
    limits.io_timeout = std::chrono::milliseconds(300);
    const Error error = upload_error(config, limits);
    EXPECT_EQ(error.message(), "SSH handshake failed");
}

// Forwards one connection to `target_port` until `limit` bytes went towards it, then
// forwards nothing more, as a connection whose peer vanished behaves.
class FreezingProxy {
public:
    FreezingProxy(std::uint16_t target_port, size_t limit)
        : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
          m_target(target_port),
          m_limit(limit)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener.get(), 1) != 0 ||
            ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("proxy cannot listen");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    FreezingProxy(const FreezingProxy&) = delete;
    FreezingProxy& operator=(const FreezingProxy&) = delete;
    ~FreezingProxy()
    {
        m_stop = true;
        m_thread.join();
    }

    [[nodiscard]] std::uint16_t port() const { return m_port; }

private:
    // Waits for `fd` to become readable, looking at the stop flag now and then.
    bool wait_readable(int fd)
    {
        while (!m_stop) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }

    void run()
    {
        if (!wait_readable(m_listener.get())) {
            return;
        }
        const Fd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        const Fd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_target);
        if (!client ||
            ::connect(server.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return;
        }
        size_t upstream = 0;
        char buffer[16384];
        while (!m_stop && upstream < m_limit) {
            pollfd entries[2] = {{client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}};
            if (::poll(entries, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (entries[i].revents == 0) {
                    continue;
                }
                const ssize_t got = ::read(entries[i].fd, buffer, sizeof buffer);
                if (got <= 0 ||
                    ::write(entries[1 - i].fd, buffer, static_cast<size_t>(got)) != got) {
                    return;
                }
                upstream += i == 0 ? static_cast<size_t>(got) : 0;
            }
        }
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    Fd m_listener;
    std::uint16_t m_port = 0;
    std::uint16_t m_target;
    size_t m_limit;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(SftpUpload, StalledConnectionFailsEachFileWithinTheTimeout)
{
    const FreezingProxy proxy(server->port(), 512 * 1024);
    home.write_known_hosts("[127.0.0.1]:" + std::to_string(proxy.port()) + " " +
                           server->host_key() + "\n");
    SftpSettings config = settings();
    config.port = proxy.port();
    SftpLimits limits;
    limits.io_timeout = std::chrono::milliseconds(500);
    const std::string big = local("big.apk", random_bytes(4 * 1024 * 1024));
    const std::string small = local("small.apk", "small");

    const auto results =
        upload_via_sftp(config, {{big, "big.apk"}, {small, "small.apk"}}, {}, limits);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].success);
    EXPECT_NE(results[0].error.value_or("").find("Timed out"), std::string::npos)
        << results[0].error.value_or("");
    EXPECT_FALSE(results[1].success);
    EXPECT_TRUE(results[1].error.value_or("").starts_with("Connection to the server lost: "))
        << results[1].error.value_or("");
    EXPECT_FALSE(fs::exists(server->root() / "big.apk"));
    EXPECT_FALSE(fs::exists(server->root() / "small.apk"));
}

}  // namespace
}  // namespace trovela
