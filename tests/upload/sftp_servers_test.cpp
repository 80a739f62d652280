// The same uploads against two real SFTP servers, OpenSSH and ProFTPD's mod_sftp, with
// their logs as witnesses: how a file replaced an older one, how the session ended, what
// the client offered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "support/capture.hpp"
#include "support/proftpd_fixture.hpp"
#include "support/server_process.hpp"
#include "support/sshd_fixture.hpp"
#include "upload/sftp_fixture.hpp"

namespace trovela {
namespace {

using namespace testing;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Selects which server AnyServer starts and which LogWords the checks use.
enum class Kind { openssh, proftpd };

// What each server writes to its log for the events the tests look for.
struct LogWords {
    // Logged when the server handles the posix-rename extension, the one-step replace.
    std::string atomic_rename;
    // The OpenSSH text starts with a newline, so it does not match inside "posix-rename old" and
    // only counts a plain SFTP rename.
    std::string plain_rename;
    // Logged when the client disconnects on purpose, not by dropping the connection.
    std::string clean_goodbye;
    // Documentation only: client_offer looks for its own headers and never reads this field.
    std::string client_offer;  // the line that lists the client's ciphers
};

// The sets are function statics, so the returned reference stays valid for the whole run.
const LogWords& words(Kind kind)
{
    static const LogWords openssh{"posix-rename old", "\nrename old",
                                  "disconnect from 127.0.0.1 port", "peer client KEXINIT"};
    static const LogWords proftpd{"EXTENDED posix-rename@openssh.com", "received request: RENAME",
                                  "sent SSH_DISCONNECT message: disconnected by user",
                                  "client-sent client encryption algorithms"};
    return kind == Kind::openssh ? openssh : proftpd;
}

// One running server of either kind, seen the same way.
class AnyServer {
public:
    // Creates exactly one of the two servers, and posix_rename only reaches ProFTPD. OpenSSH gets
    // SFTP request logging so that its rename lines appear.
    explicit AnyServer(Kind kind, bool posix_rename = true) : m_kind(kind)
    {
        if (kind == Kind::openssh) {
            SshdOptions options;
            options.log_sftp_requests = true;
            m_sshd = std::make_unique<SshdServer>(options);
        } else {
            ProftpdOptions options;
            options.posix_rename = posix_rename;
            m_proftpd = std::make_unique<ProftpdServer>(options);
        }
    }
    // Every accessor asks m_sshd first, because it is set only for OpenSSH.
    [[nodiscard]] std::uint16_t port() const { return m_sshd ? m_sshd->port() : m_proftpd->port(); }
    [[nodiscard]] std::string user() const { return m_sshd ? m_sshd->user() : m_proftpd->user(); }
    [[nodiscard]] fs::path root() const { return m_sshd ? m_sshd->root() : m_proftpd->root(); }
    [[nodiscard]] std::string known_hosts_line() const
    {
        return m_sshd ? m_sshd->known_hosts_line() : m_proftpd->known_hosts_line();
    }
    [[nodiscard]] std::string log() const { return m_sshd ? m_sshd->log() : m_proftpd->log(); }
    void authorize(const std::string& line)
    {
        m_sshd ? m_sshd->authorize(line) : m_proftpd->authorize(line);
    }

    // The log after `mark` once the server has seen the client go (or after a few seconds).
    [[nodiscard]] std::string log_after_client_left(std::size_t mark) const
    {
        // Polls every 20 ms for up to 10 s until a goodbye, reset or close appears, so the checks
        // see the end of the session without waiting the full time.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string text = log().substr(mark);
        while (text.find(m_kind == Kind::openssh ? "Disconnected from" : "disconnected by user") ==
                   std::string::npos &&
               text.find("Connection reset") == std::string::npos &&
               text.find("Connection closed") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            text = log().substr(mark);
        }
        // Lines written after the goodbye (a reset) come a moment later.
        std::this_thread::sleep_for(200ms);
        return log().substr(mark);
    }

private:
    // Used only to choose the disconnect text to wait for. Which pointer is set decides everything
    // else.
    Kind m_kind;
    std::unique_ptr<SshdServer> m_sshd;
    std::unique_ptr<ProftpdServer> m_proftpd;
};

// Each TEST_P runs once against OpenSSH and once against ProFTPD, each with a fresh test home and
// file folder.
class TwoServers : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        // The skips come before start(), so no server is launched where a binary is missing.
        TROVELA_SKIP_WITHOUT_SSHD();
        if (GetParam() == Kind::proftpd) {
            TROVELA_SKIP_WITHOUT_PROFTPD();
        }
        start();
    }

    // The key pair is made only when the file is missing, and key_line is kept. A later call can
    // then authorize the same key on a new server and write that server's host entry.
    void start(bool posix_rename = true)
    {
        server = std::make_unique<AnyServer>(GetParam(), posix_rename);
        const fs::path key = home.path() / ".ssh" / "id_ed25519";
        if (!fs::exists(key)) {
            key_line = make_key_pair(key);
        }
        server->authorize(key_line);
        home.write_known_hosts(server->known_hosts_line());
    }

    [[nodiscard]] SftpSettings settings() const
    {
        return loopback_settings(server->port(), server->user(),
                                 home.path() / ".ssh" / "id_ed25519");
    }

    [[nodiscard]] std::string local(const std::string& name, const std::string& content) const
    {
        return files.write(name, content).string();
    }

    // Lists only the top level of the server root, enough to show that no temporary file is left
    // beside the target.
    [[nodiscard]] std::set<std::string> remote_names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(server->root())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    [[nodiscard]] const LogWords& log_words() const { return words(GetParam()); }

    TestHome home;
    TempDir files;
    std::unique_ptr<AnyServer> server;
    std::string key_line;
};

// The name generator gives the two runs readable suffixes instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Servers, TwoServers, ::testing::Values(Kind::openssh, Kind::proftpd),
                         [](const auto& info) {
                             return info.param == Kind::openssh ? "OpenSSH" : "ProFTPD";
                         });

TEST_P(TwoServers, ReplacesAnOlderFileInOneAtomicRenameAndSaysGoodbye)
{
    // The older file must be replaced, not added beside.
    std::ofstream(server->root() / "app.apk") << "old release";
    const std::size_t mark = server->log().size();
    const auto results =
        upload_via_sftp(settings(), {{local("app.apk", "new release"), "app.apk"}}, {});
    ASSERT_TRUE(results.at(0).success) << results[0].error.value_or("");
    EXPECT_EQ(read_whole_file(server->root() / "app.apk"), "new release");
    EXPECT_EQ(remote_names(), std::set<std::string>{"app.apk"});
    const std::string log = server->log_after_client_left(mark);
    EXPECT_THAT(log, HasSubstr(log_words().atomic_rename));
    // Seeing the atomic rename and no plain rename shows the replacement happened in one step.
    EXPECT_THAT(log, Not(HasSubstr(log_words().plain_rename)));
    EXPECT_THAT(log, HasSubstr(log_words().clean_goodbye));
    EXPECT_THAT(log, Not(HasSubstr("Connection reset")));
    EXPECT_THAT(log, Not(HasSubstr("disconnecting client (Broken pipe)")));
}

// The stranger key is made after the config names it but before the upload. It is never
// authorized, so login fails, and the session must still close with a goodbye.
TEST_P(TwoServers, FailedLoginAlsoSaysGoodbye)
{
    SftpSettings config = settings();
    config.private_key = (files.path() / "stranger").string();
    make_key_pair(files.path() / "stranger");
    const std::size_t mark = server->log().size();
    EXPECT_THROW(upload_via_sftp(config, {}, {}), Error);
    const std::string log = server->log_after_client_left(mark);
    EXPECT_THAT(log, HasSubstr(log_words().clean_goodbye));
    EXPECT_THAT(log, Not(HasSubstr("Connection reset")));
    EXPECT_THAT(log, Not(HasSubstr("disconnecting client (Broken pipe)")));
}

// The lines of `log` in which the server recorded the client's algorithm offer: OpenSSH
// lists it below "peer client KEXINIT proposal", mod_sftp on "client-sent" lines.
std::string client_offer(Kind kind, const std::string& log)
{
    std::istringstream lines(log);
    std::string offer;
    std::string line;
    // Counts down the lines still to collect after OpenSSH's proposal header.
    int below_header = 0;
    while (std::getline(lines, line)) {
        if (kind == Kind::proftpd) {
            if (line.find("client-sent") != std::string::npos) {
                offer += line + "\n";
            }
            continue;
        }
        if (line.find("peer client KEXINIT proposal") != std::string::npos) {
            // The header itself is not kept. Its next ten lines, the listed algorithm fields, are.
            below_header = 10;
        } else if (below_header > 0) {
            --below_header;
            offer += line + "\n";
        }
    }
    return offer;
}

TEST_P(TwoServers, OffersNoWeakAlgorithm)
{
    const std::size_t mark = server->log().size();
    upload_via_sftp(settings(), {}, {});
    const std::string offer = client_offer(GetParam(), server->log_after_client_left(mark));
    // These positive checks come first so that an empty offer, for example from a log format that
    // did not match, cannot pass the absence checks.
    ASSERT_THAT(offer, HasSubstr("curve25519-sha256"));
    ASSERT_THAT(offer, HasSubstr("aes128-ctr"));
    for (const char* weak :
         {"arcfour", "3des-cbc", "blowfish-cbc", "aes128-cbc", "hmac-md5", "hmac-sha1", "ripemd",
          "group1-sha1", "group14-sha1", "ssh-dss", "ssh-rsa"}) {
        EXPECT_THAT(offer, Not(HasSubstr(weak))) << offer;
    }
}

TEST_P(TwoServers, RemovesOnlyStaleTemporariesOfTheSameNames)
{
    // Writes a file and backdates its modification time by the given minutes.
    const auto age = [&](const std::string& name, std::chrono::minutes minutes) {
        const fs::path path = server->root() / name;
        std::ofstream(path) << "partial";
        fs::last_write_time(path, fs::file_time_type::clock::now() - minutes);
    };
    age(".app.apk.0123abcd.part", 90min);  // a killed run's
    // Only five minutes old, so it could belong to an upload still running, and it must stay.
    age(".app.apk.89abcdef.part", 5min);   // maybe a running upload's
    age(".other.apk.0123abcd.part", 90min);
    // The token is not eight hex digits, so it is not taken for a temporary.
    age(".app.apk.notatoken.part", 90min);
    SftpSettings config = settings();
    // Verbose mode makes the removal message go to stderr, where captured_stderr collects it.
    config.verbose = true;
    std::vector<UploadResult> results;
    const std::string err = captured_stderr([&] {
        results = upload_via_sftp(config, {{local("app.apk", "new"), "app.apk"}}, {});
    });
    ASSERT_TRUE(results.at(0).success) << results[0].error.value_or("");
    EXPECT_EQ(remote_names(),
              (std::set<std::string>{"app.apk", ".app.apk.89abcdef.part",
                                     ".other.apk.0123abcd.part", ".app.apk.notatoken.part"}));
    // Worked example: the 90-minute file is reported as "1 hour(s)", so the age is given in whole
    // hours, rounded down.
    EXPECT_THAT(err, HasSubstr("[verbose] Removed .app.apk.0123abcd.part, a temporary file an "
                               "earlier upload left behind 1 hour(s) ago\n"));
}

// A tmpfs of 1 MiB mounted at `path` while the object lives (root only).
class SmallDisk {
public:
    // Mounting needs root. Failure surfaces as an exception from run_checked, which the test turns
    // into a skip.
    explicit SmallDisk(const fs::path& path) : m_path(path)
    {
        fs::create_directories(path);
        run_checked({"mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", path.string()});
    }
    // Copying is deleted so that only one object unmounts the path.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk()
    {
        // Errors are swallowed because a throwing destructor would end the program during stack
        // unwinding.
        try {
            run_checked({"umount", m_path.string()});
        } catch (const std::exception&) {
        }
    }

private:
    fs::path m_path;
};

TEST_P(TwoServers, FullDiskFailsTheFileAndSaysSo)
{
    std::unique_ptr<SmallDisk> disk;
    try {
        disk = std::make_unique<SmallDisk>(server->root() / "small");
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no small disk can be mounted here: " << error.what();
    }
    SftpSettings config = settings();
    config.remote_dir = "small";
    const auto results =
        upload_via_sftp(config, {{local("app.apk", random_bytes(3 * 1024 * 1024)), "app.apk"}}, {});
    ASSERT_FALSE(results.at(0).success);
    EXPECT_THAT(results[0].error.value_or(""), HasSubstr("; the server's disk is full ("));
    // An empty folder shows that the partial temporary file was removed after the failure.
    EXPECT_TRUE(fs::is_empty(server->root() / "small"));
}

// Where the server lacks the atomic rename, the older file is moved aside, never removed
// before the new one is in place.
TEST(SftpWithoutAtomicRename, ReplacesAnOlderFileAndKeepsItWhenTheNewOneCannotMoveIn)
{
    TROVELA_SKIP_WITHOUT_PROFTPD();
    TestHome home;
    TempDir files;
    ProftpdOptions options;
    options.posix_rename = false;
    ProftpdServer server(options);
    server.authorize(make_key_pair(home.path() / ".ssh" / "id_ed25519"));
    home.write_known_hosts(server.known_hosts_line());
    const SftpSettings config =
        loopback_settings(server.port(), server.user(), home.path() / ".ssh" / "id_ed25519");

    std::ofstream(server.root() / "app.apk") << "old release";
    // The log checks after this offset show a plain RENAME and no posix-rename, since ProFTPD runs
    // with posix_rename off.
    const std::size_t mark = server.log().size();
    auto results =
        upload_via_sftp(config, {{files.write("app.apk", "new").string(), "app.apk"}}, {});
    ASSERT_TRUE(results.at(0).success) << results[0].error.value_or("");
    EXPECT_EQ(read_whole_file(server.root() / "app.apk"), "new");
    EXPECT_THAT(server.log().substr(mark), HasSubstr("received request: RENAME"));
    EXPECT_THAT(server.log().substr(mark), Not(HasSubstr("posix-rename")));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(server.root())) {
        ++entries;
    }
    // A single entry means that both the temporary file and the aside copy of the older file are
    // gone.
    EXPECT_EQ(entries, 1u);

    // A folder in the way of the final name: the new file cannot replace it, and it stays.
    fs::remove(server.root() / "app.apk");
    // A non-empty folder at the final name cannot be renamed over, so the move fails after the
    // upload itself.
    fs::create_directories(server.root() / "app.apk" / "inside");
    results = upload_via_sftp(config, {{files.write("app.apk", "newer").string(), "app.apk"}}, {});
    EXPECT_FALSE(results.at(0).success);
    EXPECT_THAT(results[0].error.value_or(""),
                HasSubstr("Failed to move the uploaded file into place: "));
    EXPECT_TRUE(fs::is_directory(server.root() / "app.apk" / "inside"));
}

}  // namespace
}  // namespace trovela
