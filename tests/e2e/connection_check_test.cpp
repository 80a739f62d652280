// `validate --connect` and `run --check`: logging in to every destination against the real
// sshd, the release-server stand-in and the webhook stand-in, with nothing written anywhere.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "support/e2e_project.hpp"
#include "support/git_repo.hpp"
#include "support/sshd_fixture.hpp"
#include "support/stowline_stand_in.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_digest.hpp"
#include "support/webhook_sink.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Reply;
using testing::RunResult;

class ConnectionCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        TROVELA_SKIP_WITHOUT_SSHD();
        // Held by pointer so that the server is constructed here, after the check above, and not
        // together with the other members.
        m_sshd = std::make_unique<testing::SshdServer>();
        // The returned key path is what configure() writes into trovela.yaml as private_key.
        m_key = m_sshd->admit_new_key(m_project.home());
        // "releases" is the folder that passes the SFTP check; "nowhere", used by other cases, is
        // never created, which gives the missing-folder failure.
        fs::create_directories(m_sshd->root() / "releases");
        // A plain file at the server root, used as remote_dir to get the "not a folder" failure
        // instead of the missing-folder one.
        std::ofstream(m_sshd->root() / "notes.txt") << "a file";
        // Version 1.4.2+17 is the starting point: the real run in
        // RunCheckGoesOnWhenEveryDestinationAnswers expects 1.4.2+18 afterwards.
        m_project.write("pubspec.yaml", "name: weather\nversion: 1.4.2+17\n");
        // A repository, so that a real run would add the local file to a new .gitignore.
        testing::init_repository(m_project.path());
    }

    // Every destination, with `remote_dir` for SFTP and the webhooks `hooks`, the first one's
    // URL followed by `first_suffix`.
    void configure(const std::string& remote_dir, const std::vector<std::string>& hooks,
                   const std::string& first_suffix = "") const
    {
        // Builds the inside of a YAML flow list: each hook becomes a quoted URL and a comma, and
        // first_suffix is added only while webhooks is still empty, that is to the first hook. For
        // {"team", "old"} with "/slack" this gives "<team url>/slack","<old url>", before the trim
        // below.
        std::string webhooks;
        for (const std::string& hook : hooks) {
            webhooks +=
                fmt::format("\"{}{}\",", m_sink.url(hook), webhooks.empty() ? first_suffix : "");
        }
        // Drops the last comma; hooks must hold at least one entry, or there is nothing to pop.
        webhooks.pop_back();
        m_project.write(
            "trovela.yaml",
            fmt::format("project:\n  name: WeatherNow\n  bundle_id: com.example.weather\n"
                        "flavors:\n  prod:\n    build_commands: [\"touch built\"]\n"
                        "    output_paths: [\"*.apk\"]\n"
                        "upload:\n  host: 127.0.0.1\n  port: {}\n  username: {}\n"
                        "  private_key: {}\n  remote_dir: {}\n"
                        "stowline:\n  api_url: {}\n  channel: beta\n"
                        "discord:\n  webhooks: [{}]\n",
                        m_sshd->port(), m_sshd->user(), m_key.string(), remote_dir, m_server.url(),
                        webhooks));
        // The API key sits in the local file; its "S3CRET" part is one of the strings run() checks
        // never reaches stdout or stderr.
        m_project.write("trovela.local.yaml", "stowline:\n  api_key: k3y-S3CRET\n");
    }

    // `validate` keeps the local file ignored as every command does; already done here.
    void ignore_local_file() const { m_project.write(".gitignore", "trovela.local.yaml\n"); }

    // Runs trovela; nothing may change in the project or on the server, and nothing may be
    // posted or shown that is secret.
    RunResult run(const std::vector<std::string>& args) const
    {
        // Both digests are taken before the run, so the comparisons after it catch any file added,
        // removed or changed in the project or in the server folder.
        const std::string project_before = testing::tree_digest(m_project.path());
        const std::string remote_before = testing::tree_digest(m_sshd->root());
        RunResult result = m_project.run(args);
        EXPECT_EQ(testing::tree_digest(m_project.path()), project_before);
        EXPECT_EQ(testing::tree_digest(m_sshd->root()), remote_before);
        for (const testing::RecordedRequest& request : m_server.requests()) {
            EXPECT_EQ(request.method, "GET");
        }
        for (const testing::RecordedRequest& request : m_sink.requests()) {
            EXPECT_EQ(request.method, "GET");
        }
        // Neither the webhook token nor the secret part of the API key may appear in any output.
        for (const std::string_view secret : {testing::kWebhookToken, std::string_view("S3CRET")}) {
            EXPECT_THAT(result.out + result.err, Not(HasSubstr(std::string(secret))));
        }
        return result;
    }

    // Expected SFTP report line: user, host and port of the test server, then the outcome in rest.
    [[nodiscard]] std::string sftp_line(std::string_view rest) const
    {
        return fmt::format("SFTP {}@127.0.0.1:{}: {}\n", m_sshd->user(), m_sshd->port(), rest);
    }
    // Expected Stowline report line; the bundle id is the one configure() writes, and the channel
    // is fixed at beta, so the run test with --channel nightly matches its text by hand.
    [[nodiscard]] std::string stowline_line(std::string_view rest) const
    {
        return fmt::format("Stowline {} (com.example.weather, channel beta): {}\n", m_server.url(),
                           rest);
    }

    testing::E2eProject m_project;
    std::unique_ptr<testing::SshdServer> m_sshd;
    // Private key path returned by admit_new_key, written into trovela.yaml.
    fs::path m_key;
    testing::StowlineStandIn m_server;
    testing::WebhookSink m_sink;
};

TEST_F(ConnectionCheck, ValidateConnectLogsInEverywhereAndReportsEachDestination)
{
    // A Slack-compatible URL takes posts only; the webhook is described without the ending.
    configure("releases", {"team", "old"}, "/slack");
    // With .gitignore already present, validate has no upkeep to do, so run()'s unchanged-tree
    // check holds.
    ignore_local_file();
    // Only "old" gets a set reply, the 404 JSON error that becomes the single ✗ line and exit
    // status 1.
    m_sink.answer("old", Reply::json(404, R"({"message": "Unknown Webhook", "code": 10015})"));
    const RunResult result = run({"validate", "--connect"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out,
                EndsWith("✓ Config is valid!\n\n→ Checking connections...\n  ✓ " +
                         sftp_line("logged in; releases is a folder") + "  ✓ " +
                         stowline_line("no version yet") + "  ✓ Discord webhook " +
                         m_sink.masked_url("team") + ": the webhook exists\n  ✗ Discord webhook " +
                         m_sink.masked_url("old") +
                         ": The webhook is gone: HTTP status 404 Not Found from " +
                         m_sink.masked_url("old") + ": Unknown Webhook (code 10015)\n"));
    // Four destinations: SFTP, Stowline and the two webhooks; only "old" failed.
    EXPECT_EQ(result.err, "Error: Failed to reach 1 of 4 destinations\n");
    // The Stowline check is one GET of the latest-version path for the configured bundle id.
    ASSERT_EQ(m_server.requests().size(), 1U);
    EXPECT_EQ(m_server.requests()[0].path, "/api/check/com.example.weather/latest");
    // Each webhook was contacted once, in the order configured.
    EXPECT_EQ(m_sink.called(), (std::vector<std::string>{"team", "old"}));
    // The request path ends with the token, so the "/slack" suffix was not sent, while the output
    // shows only the masked URL.
    EXPECT_THAT(m_sink.requests()[0].path, EndsWith(testing::kWebhookToken));
}

TEST_F(ConnectionCheck, EachKindOfFailureIsNamed)
{
    // name labels the case in failure messages; remote_dir selects the SFTP outcome; latest, when
    // set, is the Stowline reply; expected is the line that must appear in stdout.
    struct Case {
        const char* name;
        std::string remote_dir;
        std::optional<Reply> latest;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"missing folder", "nowhere", std::nullopt,
         "  ✗ " + sftp_line("Cannot open the remote folder nowhere: SFTP Protocol Error (SFTP "
                            "status 2: no such file)")},
        {"a file, not a folder", "notes.txt", std::nullopt,
         "  ✗ " + sftp_line("The remote path notes.txt is not a folder")},
        {"a refused key", "releases",
         Reply::json(401, testing::api_error_body("UNAUTHORIZED", "Invalid API key")),
         "  ✗ " + stowline_line("The API key was refused: UNAUTHORIZED - Invalid API key")},
        {"a server error", "releases", Reply::text(500, "down"),
         "  ✗ " + stowline_line("API error with status 500 Internal Server Error: down")},
        {"a release already there", "releases",
         Reply::json(200, R"({"version": "1.4.2", "build": 17, "versionString": "1.4.2+17",)"
                          R"( "channel": "beta"})"),
         "  ✓ " + stowline_line("latest version 1.4.2+17 (beta)")},
    };
    // All cases share one fixture; configure() rewrites both config files each time.
    for (const Case& c : cases) {
        configure(c.remote_dir, {"team"});
        ignore_local_file();
        if (c.latest) {
            m_server.set_latest(*c.latest);
        }
        const RunResult result = run({"validate", "--connect"});
        // c.name tells which case failed.
        EXPECT_THAT(result.out, HasSubstr(c.expected)) << c.name;
    }
    // The host key is checked as an upload checks it: an unknown host is refused.
    std::ofstream(m_project.home() / ".ssh" / "known_hosts", std::ios::trunc).flush();
    // The config of the last case, with remote_dir "releases", is still in place, so only the host
    // key can cause the failure.
    const RunResult result = run({"validate", "--connect"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, HasSubstr("the host is not in the known hosts file"));
}

TEST_F(ConnectionCheck, RunCheckStopsBeforeTheBumpWhenADestinationFails)
{
    // "nowhere" would fail an SFTP check, yet only one failure is counted below, because this
    // run's route does not include SFTP.
    configure("nowhere", {"team"});
    // A 403 with a FORBIDDEN body is reported as a refused key.
    m_server.set_latest(Reply::json(403, testing::api_error_body("FORBIDDEN", "No access")));
    // ignore_local_file() is not called, so the .gitignore upkeep stays pending; the check must
    // stop the run before it.
    const RunResult result = run({"run", "-f", "prod", "--check", "--channel", "nightly"});
    EXPECT_EQ(result.status, 1);
    // Two destinations: Stowline and the single webhook.
    EXPECT_EQ(result.err, "Error: Failed to reach 1 of 2 destinations\n");
    EXPECT_THAT(result.out, Not(HasSubstr("Bumping")));
    EXPECT_FALSE(m_project.exists(".gitignore"));
    // The flavor's build command `touch built` never ran.
    EXPECT_FALSE(m_project.exists("built"));
    // Only the route the run takes is checked: Stowline, not SFTP, with the run's channel.
    EXPECT_THAT(result.out, Not(HasSubstr("SFTP")));
    EXPECT_THAT(result.out, HasSubstr("(com.example.weather, channel nightly): The API key was "
                                      "refused: FORBIDDEN - No access\n"));
}

TEST_F(ConnectionCheck, RunCheckGoesOnWhenEveryDestinationAnswers)
{
    // No .gitignore is written, so the real run's postponed upkeep creates one.
    configure("releases", {"team"});
    // Called directly, not through run(), because this real run is expected to change the project
    // tree.
    const RunResult result = m_project.run({"prod", "--check", "--sftp"});
    EXPECT_EQ(result.status, 0) << result.err;
    // With --sftp the checked route is SFTP and then the webhook; no Stowline line comes between
    // them.
    EXPECT_THAT(result.out, ::testing::StartsWith("→ Checking connections...\n  ✓ " +
                                                  sftp_line("logged in; releases is a folder") +
                                                  "  ✓ Discord webhook "));
    // "team" is called twice: once by the check and once when the run sends its notification.
    EXPECT_EQ(m_sink.called(), (std::vector<std::string>{"team", "team"}));
    // The build number went from 17 to 18.
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+18\n");
    EXPECT_TRUE(m_project.exists("built"));
    // The upkeep the check postponed.
    EXPECT_TRUE(m_project.exists(".gitignore"));
}

}  // namespace
}  // namespace trovela
