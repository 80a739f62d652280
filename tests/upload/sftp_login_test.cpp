// The server's identity is checked before any credential leaves, and exactly one login
// method is tried.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "upload/sftp_fixture.hpp"

namespace trovela {
namespace {

using namespace testing;  // the SFTP fixture and its helpers
namespace fs = std::filesystem;

// Each case rewrites known_hosts in the test home. An accepted case only needs a plain upload to
// succeed. Every other case tries a password login and expects a host key error naming its reason.
// The server log since the mark must show a key exchange and no userauth-request, so the identity
// check ends the session before any credential is sent.
TEST_F(SftpUpload, HostKeyIsCheckedBeforeAnyCredentialIsSent)
{
    const std::string port = std::to_string(server->port());
    const std::string other_key = testing::make_key_pair(files.path() / "other_host_key");
    // make_key_pair returns the public key line, which ends in a comment. Cutting at the last
    // space keeps only "type key", the form a known_hosts entry uses after the host names.
    const std::string other_key_field = other_key.substr(0, other_key.rfind(' '));
    enum class Outcome { accepted, unknown, changed, revoked };
    // The revoked cases join this line to other lines. "@revoked " + plain_line + plain_line only
    // makes two lines if it ends in a newline.
    const std::string plain_line = server->known_hosts_line();
    const struct {
        const char* name;
        std::string known_hosts;  // empty: no file at all
        // Takes effect only when a file is written, because the file is hashed after writing.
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
        // A revoked key is refused even where another line accepts it.
        {"revoked for this host, then listed", "@revoked " + plain_line + plain_line, false,
         Outcome::revoked},
        {"listed, then revoked for every host",
         plain_line + "# retired\n@revoked * " + server->host_key() + "\n", false,
         Outcome::revoked},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Removing the file first keeps a case from seeing the previous case's entries, and leaves
        // no file at all when known_hosts is empty.
        fs::remove(home.path() / ".ssh" / "known_hosts");
        if (!test.known_hosts.empty()) {
            home.write_known_hosts(test.known_hosts);
            if (test.hashed) {
                home.hash_known_hosts();
            }
        }
        // Accepted cases only check that the default key login gets through. The leak checks below
        // need the error path.
        if (test.outcome == Outcome::accepted) {
            EXPECT_NO_THROW(upload_via_sftp(settings(), {}, {}));
            continue;
        }
        // A password login is chosen, so that a leak would show as a password attempt.
        SftpSettings config = settings();
        // With the key cleared and a password set, a login attempt would show up in the log as a
        // password userauth-request.
        config.private_key.reset();
        config.password = "never-sent";
        // The server log only grows, so the offset taken here limits log_since to this case's
        // lines.
        const size_t mark = server->log().size();
        const Error error = upload_error(config);
        // The outcome chain falls through to the revoked wording, because revoked is the only
        // value left after unknown and changed.
        const char* reason = test.outcome == Outcome::unknown
                                 ? ": the host is not in the known hosts file"
                             : test.outcome == Outcome::changed ? ": the host key has changed"
                                                                : ": the host key has been revoked";
        EXPECT_EQ(error.message(),
                  "Host key verification failed for 127.0.0.1 port " + port + reason);
        // The single cause must both offer the ssh-keyscan command for this port and name the
        // fingerprint the server presented.
        ASSERT_EQ(error.causes().size(), 1u);
        const std::string cause = error.causes()[0];
        EXPECT_NE(cause.find("ssh-keyscan -p " + port + " 127.0.0.1 >> ~/.ssh/known_hosts"),
                  std::string::npos)
            << cause;
        EXPECT_NE(cause.find("The server offered the ssh-ed25519 key SHA256:"), std::string::npos)
            << cause;
        if (test.outcome == Outcome::revoked) {
            const std::string line = test.known_hosts.starts_with('@') ? "1" : "3";
            EXPECT_NE(cause.find(", which line " + line + " of " +
                                 (home.path() / ".ssh" / "known_hosts").string() +
                                 " marks as revoked (@revoked)."),
                      std::string::npos)
                << cause;
        }
        const std::string log = log_since(*server, mark);
        // "kex" shows the connection reached key exchange. The missing "userauth-request" shows
        // that authentication was never started.
        EXPECT_NE(log.find("kex"), std::string::npos) << log;
        EXPECT_EQ(log.find("userauth-request"), std::string::npos) << log;
    }
}

// Each case sets a key and an optional password. An empty cause expects success. Otherwise the
// error must name the key and carry the cause text, and the log must show no password method, even
// where a password is set, as in the stranger case.
TEST_F(SftpUpload, KeyLoginsByPrecedence)
{
    const fs::path locked = files.path() / "locked_key";
    // The second argument locks the key with the pass phrase that the "pass phrase in the
    // password" case supplies.
    server->authorize(testing::make_key_pair(locked, "open sesame"));
    const fs::path stranger = files.path() / "stranger_key";
    // This key is never authorized, so the server refuses it.
    testing::make_key_pair(stranger);
    // Nothing is ever created at this path.
    const std::string missing = (files.path() / "no_key").string();
    const std::string fifo = (files.path() / "fifo_key").string();
    // A named pipe with mode 0600. The expected cause shows it is rejected as not a regular file
    // before any read that could block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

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
        // Without a writer, reading it would wait for ever.
        {"key file a FIFO", fifo, std::nullopt,
         "Cannot read the key file " + fifo + ": Not a regular file: a named pipe (FIFO)"},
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

// Three states of the agent. With SSH_AUTH_SOCK unset, or with an agent that holds nothing, login
// fails with the same message. Once the fixture's key is added, the upload succeeds.
TEST_F(SftpUpload, AgentLoginUsesTheAgentsFirstIdentity)
{
    SftpSettings config = settings();
    config.private_key.reset();
    {
        // Unsets the variable only until the end of this block, before the agent below is started.
        const testing::ScopedEnv no_agent("SSH_AUTH_SOCK", nullptr);
        const Error error = upload_error(config);
        EXPECT_EQ(error.message(), "SSH agent authentication failed");
    }
    SshAgentProcess agent;
    Error error = upload_error(config);
    EXPECT_EQ(error.message(), "SSH agent authentication failed");
    // The cause tells an empty agent apart from a missing one, which has the same message.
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
    // Giving the user the server's root lets the upload, made as that user, write there.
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
    // Owner uid equal to the user's shows the file was written by the session that logged in with
    // the password.
    EXPECT_EQ(info.st_uid, user.uid());

    // The wrong password contains the real one. So searching the report for user.password() also
    // catches the attempted password being echoed.
    config.password = "wrong " + user.password();
    const Error error = upload_error(config);
    EXPECT_EQ(error.message(), "Password authentication failed");
    const std::string report = format_error_report(error);
    EXPECT_EQ(report.find(user.password()), std::string::npos);
}

}  // namespace
}  // namespace trovela
