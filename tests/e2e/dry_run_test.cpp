// Dry runs of run, the flavor shortcut, bump, build, upload, notify and sync: each shows what
// it would do, and the project tree, the remote folder and the stand-ins stay untouched.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Reply;
using testing::RunResult;
using ::testing::StartsWith;

// First line of every dry-run output; tests compare it at the start of stdout.
constexpr const char* kNotice = "ℹ Dry run: nothing will be changed\n";

// Build steps for the prod flavor: two commands, an env value whose "S3CRET" part run_dry checks
// never leaks, and an output pattern with {flavor}. The loop writes one file per ABI, such as
// out/app-arm64-v8a-prod-release.apk, the same name
// ExistingArtifactsAreListedWithTheirLabelsAndAnnounced writes by hand and expects to be picked
// up.
constexpr const char* kBuildCommands =
    "    build_commands:\n"
    "      - mkdir -p out\n"
    "      - 'for abi in arm64-v8a x86_64; do echo $abi > out/app-$abi-prod-release.apk; done'\n"
    "    env:\n      SIGNING_KEY: s1gn1ng-S3CRET\n"
    "    output_paths: [\"out/app-*-{flavor}-release.apk\"]\n";

// The lines of `text` that hold a JSON object, parsed.
std::vector<nlohmann::json> json_lines(const std::string& text)
{
    std::vector<nlohmann::json> bodies;
    // Walks the text one line at a time; for a last line without '\n', find returns npos, and
    // substr with the huge length npos - start takes the rest of the text.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // Only lines starting with '{' are parsed; if such a line is not whole JSON, parse throws
        // and the test fails.
        if (line.starts_with("{")) {
            bodies.push_back(nlohmann::json::parse(line));
        }
        // After the last line start jumps to the end to stop the loop; otherwise it moves just
        // past the newline.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return bodies;
}

class DryRun : public ::testing::Test {
protected:
    DryRun()
    {
        m_project.write("pubspec.yaml", "name: weather\nversion: 1.4.2+17\n");
        testing::init_repository(m_project.path());
        // This commit's message is the one the shortcut test expects in the notification, and it
        // is the first of the two commits counted in BumpListsEveryFileItWouldRewriteAndTheCommit.
        testing::commit_everything(m_project.path(), "Add the radar screen");
    }

    // trovela.yaml: the project (with `project_extra`), the prod flavor, then `sections`.
    void configure(std::string_view sections, std::string_view project_extra = "") const
    {
        // kBuildCommands always sits under prod, and sections follow at the top level;
        // project_extra goes inside project, so it must be indented by two spaces.
        m_project.write(
            "trovela.yaml",
            fmt::format("project:\n  name: WeatherNow\n  bundle_id: com.example.weather\n"
                        "{}flavors:\n  prod:\n{}{}",
                        project_extra, kBuildCommands, sections));
        // Holds the secret; a real run would add it to a new .gitignore.
        m_project.write("trovela.local.yaml", "stowline:\n  api_key: k3y-S3CRET\n");
    }
    [[nodiscard]] std::string stowline_section() const
    {
        return fmt::format("stowline:\n  api_url: {}\n  api_key: placeholder\n", m_server.url());
    }
    [[nodiscard]] std::string discord_section() const
    {
        // include_commits is set, and the shortcut test finds the commit as "• Add the radar
        // screen" in the printed message.
        return fmt::format("discord:\n  webhooks: [\"{}\"]\n  include_commits: true\n",
                           m_sink.url("team"));
    }

    // Runs trovela and checks that nothing changed anywhere and no secret was shown.
    RunResult run_dry(const std::vector<std::string>& args) const
    {
        // Only the project tree is digested here; the SFTP test digests the server root itself.
        const std::string before = testing::tree_digest(m_project.path());
        RunResult result = m_project.run(args);
        EXPECT_EQ(testing::tree_digest(m_project.path()), before) << result.out << result.err;
        for (const std::string_view secret : {testing::kWebhookToken, std::string_view("S3CRET")}) {
            EXPECT_THAT(result.out + result.err, Not(HasSubstr(std::string(secret))));
        }
        // Stowline may be read, as sync reads the latest version, but never sent anything else.
        for (const testing::RecordedRequest& request : m_server.requests()) {
            EXPECT_EQ(request.method, "GET") << request.path;
        }
        // The webhook sink must get no request at all, not even a GET.
        EXPECT_EQ(m_sink.requests().size(), 0U);
        return result;
    }

    testing::E2eProject m_project;
    testing::StowlineStandIn m_server;
    testing::WebhookSink m_sink;
};

TEST_F(DryRun, ShortcutShowsEveryStepOfTheReleaseAndChangesNothing)
{
    configure(stowline_section() + discord_section() + "git: {}\n");
    // The shortcut form: the flavor name comes first, with no command.
    const RunResult result = run_dry({"prod", "--dry-run", "--channel", "beta"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out,
                StartsWith(std::string(kNotice) + "\n  trovela • WeatherNow • prod  \n\n"
                                                  "→ Bumping version...\n"
                                                  "  • Would bump: 1.4.2+17 → 1.4.2+18\n"
                                                  "  • Would rewrite: pubspec.yaml\n"
                                                  "\n"
                                                  "→ Building flavor: prod\n"
                                                  "  ▸ [1/2] mkdir -p out\n"
                                                  "    env SIGNING_KEY\n"));
    // As in a real run, no files means no upload heading.
    EXPECT_THAT(result.out, HasSubstr("  ℹ Would run 2 commands; none was started\n"
                                      "  ℹ No files yet: they would be built first\n"
                                      "→ Sending notification...\n"
                                      "  • Would post 1 message to " +
                                      m_sink.masked_url("team") + ":\n"));
    EXPECT_THAT(result.out, ::testing::EndsWith("\n\n✓ Dry run completed: nothing was changed\n"));
    // The planned Discord post is printed as a JSON line; one message here.
    const std::vector<nlohmann::json> bodies = json_lines(result.out);
    ASSERT_EQ(bodies.size(), 1U);
    const nlohmann::json& embed = bodies[0].at("embeds").at(0);
    // Field 0 holds the version after the planned bump, 1.4.2+18, not the current 1.4.2+17.
    EXPECT_EQ(embed.at("fields").at(0).at("value"), "1.4.2+18");
    EXPECT_EQ(embed.at("fields").at(3).at("value"), "• Add the radar screen");
    // No build command ran, so out/ was never created.
    EXPECT_FALSE(m_project.exists("out"));
}

TEST_F(DryRun, ExistingArtifactsAreListedWithTheirLabelsAndAnnounced)
{
    configure(stowline_section() + discord_section());
    // One file that matches output_paths; with --no-build and --no-bump it is the whole upload
    // list, at version 1.4.2+17.
    m_project.write("out/app-arm64-v8a-prod-release.apk", "arm64");
    const RunResult result = run_dry({"run", "-f", "prod", "--no-bump", "--no-build", "--dry-run"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The remote name joins project name, version, the ABI taken from the file name and the
    // flavor; with no --channel the channel shown is stable.
    EXPECT_THAT(result.out,
                HasSubstr("→ Uploading to Stowline...\n"
                          "  • Would upload out/app-arm64-v8a-prod-release.apk as "
                          "WeatherNow-1.4.2+17-arm64-v8a-prod.apk (platform android, architecture "
                          "arm64-v8a, channel stable, version 1.4.2+17)\n→ Sending notification"));
    const std::vector<nlohmann::json> bodies = json_lines(result.out);
    ASSERT_EQ(bodies.size(), 1U);
    // The last field of the planned message names the planned upload.
    EXPECT_EQ(bodies[0].at("embeds").at(0).at("fields").back().at("value"),
              "✅ Uploaded to: WeatherNow-1.4.2+17-arm64-v8a-prod.apk");
}

// One message, and a release with too many files for one message: the dry run shows each
// body the real send posts.
TEST_F(DryRun, TheNotificationIsPrintedExactlyAsItWouldBePosted)
{
    configure(discord_section());
    // results is the --results JSON given to both the dry and the real run; shown holds the bodies
    // the dry run printed.
    struct Case {
        std::string results;
        std::vector<nlohmann::json> shown;
    };
    std::vector<Case> cases;
    // One file gives one message and 30 files give two, as asserted below, so the split into
    // several posts is compared as well.
    for (const int files : {1, 30}) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < files; ++i) {
            list.push_back({{"local_path", fmt::format("a{}.apk", i)},
                            {"remote_path", fmt::format("r/a{}.apk", i)},
                            {"download_url", fmt::format("https://dl/a{}.apk", i)},
                            {"architecture", fmt::format("abi{}", i)},
                            {"success", true},
                            {"error", nullptr}});
        }
        // All dry runs happen before any real one, so every request the sink records later comes
        // from a real run.
        const RunResult dry =
            run_dry({"notify", "-f", "prod", "--results", list.dump(), "--dry-run"});
        ASSERT_EQ(dry.status, 0) << dry.err;
        // Position 0 means the notice is the very first line.
        EXPECT_EQ(dry.out.find(kNotice), 0U);
        cases.push_back({list.dump(), json_lines(dry.out)});
    }
    ASSERT_EQ(cases[0].shown.size(), 1U);
    ASSERT_EQ(cases[1].shown.size(), 2U);

    for (const Case& c : cases) {
        // Requests accumulate across cases, so this case's posts start at index posted_before.
        const size_t posted_before = m_sink.requests().size();
        const RunResult real = m_project.run({"notify", "-f", "prod", "--results", c.results});
        ASSERT_EQ(real.status, 0) << real.err;
        // The real send posts exactly one request per body the dry run printed.
        ASSERT_EQ(m_sink.requests().size(), posted_before + c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            nlohmann::json posted =
                nlohmann::json::parse(m_sink.requests().at(posted_before + i).body);
            nlohmann::json shown = c.shown[i];
            // Each is stamped when it is made.
            posted["embeds"][0].erase("timestamp");
            shown["embeds"][0].erase("timestamp");
            // With the timestamps removed, each printed body and the posted one must be equal
            // JSON.
            EXPECT_EQ(shown, posted);
        }
    }
}

TEST_F(DryRun, BumpListsEveryFileItWouldRewriteAndTheCommit)
{
    // Both this manifest and setup.iss hold 0.9.1; readme.iss has no version, so it is absent from
    // the plan below.
    m_project.write("Cargo.toml", "[package]\nname = \"tool\"\nversion = \"0.9.1\"\n");
    m_project.write("installer/setup.iss", "#define MyAppVersion \"0.9.1\"\n");
    m_project.write("installer/readme.iss", "no version here\n");
    // Type "cargo+iss" covers both kinds of file; the commit message's {version} becomes 0.10.0 in
    // the plan.
    m_project.write("trovela.yaml",
                    "project:\n  name: Tool\n  type: cargo+iss\nflavors: {}\n"
                    "git:\n  bump_commit_message: \"release {version}\"\n");
    // A second commit; the count still being 2 afterwards shows --commit only planned its commit.
    testing::commit_everything(m_project.path(), "Tool");
    const RunResult result = run_dry({"bump", "-t", "minor", "--commit", "--dry-run"});
    ASSERT_EQ(result.status, 0) << result.err;
    // A minor bump resets the patch: 0.9.1 becomes 0.10.0. The .iss path is printed with a leading
    // "./" and Cargo.toml without.
    EXPECT_EQ(result.out, std::string(kNotice) +
                              "→ Bumping version...\n"
                              "  • Would bump: 0.9.1 → 0.10.0\n"
                              "  • Would rewrite: Cargo.toml\n"
                              "  • Would rewrite: ./installer/setup.iss\n"
                              "  • Would commit: release 0.10.0\n");
    EXPECT_EQ(testing::commit_count(m_project.path()), 2U);
}

// In a workspace the plan holds the member manifests and Cargo.lock too, and shows the
// warning a real bump would give.
TEST_F(DryRun, BumpInACargoWorkspaceListsTheMembersAndTheLockFile)
{
    // "missing" names a member that does not exist; the check for "missing" in stdout below
    // expects the plan to mention it.
    m_project.write("Cargo.toml",
                    "[workspace]\nmembers = [\"crates/*\", \"missing\"]\n\n"
                    "[workspace.package]\nversion = \"0.9.1\"\n");
    // core takes its version from the workspace and is absent from the plan below; cli, which pins
    // core at 0.9.1 in its dependency, is listed.
    m_project.write("crates/core/Cargo.toml",
                    "[package]\nname = \"core\"\nversion.workspace = true\n");
    m_project.write("crates/cli/Cargo.toml",
                    "[package]\nname = \"cli\"\nversion.workspace = true\n\n"
                    "[dependencies]\ncore = { path = \"../core\", version = \"0.9.1\" }\n");
    // The lock file lists both packages at 0.9.1 and is listed for rewriting too.
    m_project.write("Cargo.lock",
                    "version = 3\n\n"
                    "[[package]]\nname = \"cli\"\nversion = \"0.9.1\"\n"
                    "dependencies = [\n \"core\",\n]\n\n"
                    "[[package]]\nname = \"core\"\nversion = \"0.9.1\"\n");
    m_project.write("trovela.yaml", "project:\n  name: Tool\n  type: cargo\nflavors: {}\n");
    const std::string before = testing::tree_digest(m_project.path());
    const RunResult result = run_dry({"bump", "-t", "minor", "--dry-run"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("missing"));
    EXPECT_THAT(result.out, HasSubstr("  • Would bump: 0.9.1 → 0.10.0\n"
                                      "  • Would rewrite: Cargo.toml\n"
                                      "  • Would rewrite: crates/cli/Cargo.toml\n"
                                      "  • Would rewrite: Cargo.lock\n"));
    EXPECT_EQ(testing::tree_digest(m_project.path()), before);
}

TEST_F(DryRun, SyncAsksTheServerButWritesNothing)
{
    configure(stowline_section());
    // The server's latest is 1.5.0+3 on stable.
    m_server.set_latest(Reply::json(
        200,
        R"({"version": "1.5.0", "build": 3, "versionString": "1.5.0+3", "channel": "stable"})"));
    const RunResult result = run_dry({"sync", "--dry-run"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Sync takes the server's version with the build number raised by one, 1.5.0+3 to 1.5.0+4, in
    // place of the local 1.4.2+17.
    EXPECT_THAT(result.out, HasSubstr("  • Would be synced: 1.4.2+17 → 1.5.0+4\n"
                                      "  • Would rewrite: pubspec.yaml\n"));
    // One GET for the latest version, and nothing more.
    EXPECT_EQ(m_server.requests().size(), 1U);
}

TEST_F(DryRun, AStepThatCannotBePlannedFailsAsInARealRun)
{
    configure(stowline_section());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error;
    };
    // Each case must fail while planning, with status 1 and the given start of stderr; run_dry
    // still checks that nothing changed.
    const Case cases[] = {
        {"unknown flavor",
         {"beta", "--dry-run"},
         "Error: Unknown flavor 'beta'. Use 'trovela flavors' to see available flavors.\n"},
        {"bad bump type", {"bump", "-t", "huge", "--dry-run"}, "Error: Invalid bump type"},
        {"build of a missing flavor",
         {"build", "-f", "beta", "--dry-run"},
         "Error: Flavor 'beta' not found in config\n"},
        {"upload without files",
         {"upload", "-f", "prod", "--dry-run"},
         "Error: No files found matching the configured patterns\n"},
        {"notify without discord",
         {"notify", "-f", "prod", "--dry-run"},
         "Error: No Discord configuration found\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = run_dry(c.args);
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_THAT(result.err, StartsWith(c.error)) << c.name;
    }
    // A pubspec without a version line; with --no-build the run still reaches the bump, which
    // fails on it.
    m_project.write("pubspec.yaml", "name: weather\n");
    const RunResult result = run_dry({"prod", "--dry-run", "--no-build"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("Could not find version in pubspec.yaml"));
}

// Written before the command it still holds; where it cannot, the command does not run.
TEST_F(DryRun, BeforeTheCommandItIsHonouredOrRefused)
{
    configure(stowline_section());
    // --dry-run placed before the command is accepted for bump and gives the same plan as after
    // it.
    const RunResult bump = run_dry({"--dry-run", "bump"});
    EXPECT_EQ(bump.status, 0) << bump.err;
    EXPECT_EQ(bump.out, std::string(kNotice) +
                            "→ Bumping version...\n"
                            "  • Would bump: 1.4.2+17 → 1.4.2+18\n"
                            "  • Would rewrite: pubspec.yaml\n");
    // Refusals exit with status 2, start stderr with lowercase "error:" and leave stdout empty:
    // validate takes no --dry-run, bump takes no --check, and a bare --dry-run names nothing to
    // run.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--dry-run", "validate"}, "error: --dry-run does not apply to 'validate'\n"},
        {{"--check", "bump"}, "error: --check does not apply to 'bump'\n"},
        {{"--dry-run"},
         "error: --dry-run needs a flavor or a command, as in 'trovela FLAVOR "
         "--dry-run'\n"},
    };
    for (const auto& [args, error] : refused) {
        const RunResult result = run_dry(args);
        EXPECT_EQ(result.status, 2) << error;
        EXPECT_THAT(result.err, StartsWith(error));
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(DryRun, SftpUploadShowsRemotePathsAndLinksAndSendsNothing)
{
    TROVELA_SKIP_WITHOUT_SSHD();
    // A server local to this test, since the fixture has none.
    testing::SshdServer sshd;
    const fs::path key = sshd.admit_new_key(m_project.home());
    fs::create_directories(sshd.root() / "releases");
    // The upload section goes at the top level; download_base_url is passed as project_extra, so
    // it lands inside project.
    configure(fmt::format("upload:\n  host: 127.0.0.1\n  port: {}\n  username: {}\n"
                          "  private_key: {}\n  remote_dir: releases\n",
                          sshd.port(), sshd.user(), key.string()),
              "  download_base_url: https://dl.example.com/apps/\n");
    m_project.write("out/app-x86_64-prod-release.apk", "x86_64");
    // The server root is digested here because run_dry checks only the project tree.
    const std::string remote_before = testing::tree_digest(sshd.root());
    const RunResult result = run_dry({"upload", "-f", "prod", "--dry-run"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The remote path is remote_dir joined with the release name, and the link is
    // download_base_url followed by the same name.
    EXPECT_EQ(result.out, std::string(kNotice) +
                              "→ Uploading via SFTP...\n"
                              "  • Would upload out/app-x86_64-prod-release.apk as "
                              "releases/WeatherNow-1.4.2+17-x86_64-prod.apk → "
                              "https://dl.example.com/apps/WeatherNow-1.4.2+17-x86_64-prod.apk\n");
    EXPECT_EQ(testing::tree_digest(sshd.root()), remote_before);
}

}  // namespace
}  // namespace trovela
