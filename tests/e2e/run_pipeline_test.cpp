// Whole releases with `trovela run` and the flavor shortcut, against the release-server
// stand-in, a webhook sink and a real sshd, in real git repositories.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/e2e_project.hpp"
#include "support/git_repo.hpp"
#include "support/sshd_fixture.hpp"
#include "support/stowline_stand_in.hpp"
#include "support/temp_dir.hpp"
#include "support/webhook_sink.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Reply;
using testing::RunResult;

// `text` with each elapsed time ("in 3.7s") written as "in T".
std::string without_times(std::string text)
{
    // Each " in " is checked in turn; the digits and dots after it are consumed, and they count as
    // a time only if at least one was found and an 's' follows. For "Build completed in 3.7s\n",
    // end stops at the 's', so the four characters "3.7s" become "T". " in pubspec" has no digits
    // and is left as it is.
    for (size_t at = text.find(" in "); at != std::string::npos; at = text.find(" in ", at + 1)) {
        size_t end = at + 4;
        while (end < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[end])) != 0 || text[end] == '.')) {
            ++end;
        }
        // The check end < text.size() keeps text[end] in range when the text ends in digits. The
        // check end > at + 4 rejects " in s".
        if (end > at + 4 && end < text.size() && text[end] == 's') {
            // The replaced length counts the digits and dots plus the trailing 's'. The next
            // search starts at at + 1, which stays inside the text because it only got shorter
            // after this point.
            text.replace(at + 4, end + 1 - (at + 4), "T");
        }
    }
    return text;
}

// For each ABI the loop writes one file, named after the ABI, whose content is the ABI plus the
// pubspec version at build time. At 1.4.2+18 this gives "arm64-v8a 1.4.2+18\n". The tests compare
// the uploaded bytes against that. The "{flavor}" is safe from fmt because this text is passed to
// fmt::format as an argument, not as part of the format string.
constexpr const char* kBuildCommands =
    "    build_commands:\n"
    "      - mkdir -p out\n"
    "      - 'for abi in arm64-v8a x86_64; do sed -n \"s/^version: */$abi /p\" pubspec.yaml > "
    "out/app-$abi-prod-release.apk; done'\n"
    "    output_paths: [\"out/app-*-{flavor}-release.apk\"]\n";

class RunPipeline : public ::testing::Test {
protected:
    // The two commits give the Discord "Changes" field both subjects, newest first. They also give
    // the count of 2 that the tests check to show the pipeline adds no commit.
    RunPipeline()
    {
        m_project.write("pubspec.yaml", "name: weather\nversion: 1.4.2+17\n");
        testing::init_repository(m_project.path());
        testing::commit_everything(m_project.path(), "Start the app");
        testing::commit_everything(m_project.path(), "Add the radar screen");
    }

    // trovela.yaml: the prod flavor, then `sections`.
    void configure(std::string_view sections) const
    {
        // Each `sections` string must start with top-level YAML keys, since it is appended after
        // the flavor's indented build settings. Calling this again replaces the whole file, so a
        // loop can reconfigure between runs.
        m_project.write(
            "trovela.yaml",
            fmt::format("project:\n  name: WeatherNow\n  bundle_id: com.example.weather\n"
                        "flavors:\n  prod:\n    display_name: Production\n{}{}",
                        kBuildCommands, sections));
    }
    [[nodiscard]] std::string stowline_section() const
    {
        // The key contains "S3CRET", which run() checks never shows up in any output.
        return fmt::format("stowline:\n  api_url: {}\n  api_key: k3y-S3CRET\n", m_server.url());
    }
    [[nodiscard]] std::string discord_section() const
    {
        // With include_commits set, the message gains the "Changes" field built from the commit
        // subjects.
        return fmt::format("discord:\n  webhooks: [\"{}\"]\n  include_commits: true\n",
                           m_sink.url("team"));
    }

    // Every test goes through this wrapper, so no run may print the webhook token or the API key.
    // The check covers stdout and stderr together and happens before times are masked. Only stdout
    // is normalised, so stderr checks must avoid elapsed times.
    RunResult run(const std::vector<std::string>& args) const
    {
        RunResult result = m_project.run(args);
        for (const std::string_view secret : {testing::kWebhookToken, std::string_view("S3CRET")}) {
            EXPECT_THAT(result.out + result.err, Not(HasSubstr(std::string(secret))));
        }
        result.out = without_times(result.out);
        return result;
    }

    [[nodiscard]] std::vector<std::string> stored_names() const
    {
        std::vector<std::string> names;
        for (const testing::StoredFile& file : m_server.stored_files()) {
            // The file name and its bytes are joined so that one comparison checks both the
            // versioned name and the built content.
            names.push_back(file.filename + " = " + file.bytes);
        }
        return names;
    }

    testing::E2eProject m_project;
    testing::StowlineStandIn m_server;
    testing::WebhookSink m_sink;
};

constexpr const char* kBanner = "\n  trovela • WeatherNow • prod  \n\n";
constexpr const char* kBumpAndBuild =
    "→ Bumping version...\n"
    "  ✓ 1.4.2+17 → 1.4.2+18\n"
    "\n"
    "→ Building flavor: Production\n"
    "  ▸ [1/2] mkdir -p out\n"
    "  ▸ [2/2] for abi in arm64-v8a x86_64; do sed -n \"s/^version: */$abi /p\" pubspec.yaml > "
    "out/app-$abi-prod-release.apk; done\n"
    "  ✓ Build completed in T\n";
// This uses the same "in T" form that without_times produces from a real duration.
constexpr const char* kCompleted = "\n✓ Pipeline completed in T\n";

TEST_F(RunPipeline, ShortcutReleasesBumpsBuildsUploadsAndAnnounces)
{
    // Calling the flavor name alone runs the whole pipeline. "git: {}" is enough for the run to
    // record the released commit in .trovela_cache.
    configure(stowline_section() + discord_section() + "git: {}\n");
    const RunResult result = run({"prod"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string link_1 = m_server.download_url_of("file-2");
    const std::string link_2 = m_server.download_url_of("file-4");
    EXPECT_EQ(result.out, std::string(kBanner) + kBumpAndBuild +
                              "→ Uploading to Stowline...\n"
                              "  ✓ arm64-v8a → " +
                              link_1 +
                              "\n"
                              "  ✓ x86_64 → " +
                              link_2 +
                              "\n"
                              "→ Sending notification...\n"
                              "  ✓ Notification sent!\n" +
                              kCompleted);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(stored_names(), (std::vector<std::string>{
                                  "WeatherNow-1.4.2+18-arm64-v8a-prod.apk = arm64-v8a 1.4.2+18\n",
                                  "WeatherNow-1.4.2+18-x86_64-prod.apk = x86_64 1.4.2+18\n"}));
    EXPECT_EQ(m_sink.message_fields(0),
              (std::vector<std::string>{"Version: 1.4.2+18", "Build: 18", "Flavor: PROD",
                                        "Changes: • Add the radar screen\n• Start the app",
                                        "Download (arm64-v8a): [📦 Download APK](" + link_1 + ")",
                                        "Download (x86_64): [📦 Download APK](" + link_2 + ")"}));
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+18\n");
    EXPECT_EQ(m_project.read(".trovela_cache"), testing::head_id(m_project.path()));
    EXPECT_EQ(testing::commit_count(m_project.path()), 2U);  // the pipeline never commits
}

TEST_F(RunPipeline, AFailedUploadIsAnnouncedAndThenFailsTheRun)
{
    configure(stowline_section() + discord_section());
    // The queued 507 answers only the first init request. That makes arm64-v8a, uploaded first,
    // fail while x86_64 succeeds.
    m_server.enqueue(testing::kStandInInit,
                     Reply::json(507, testing::api_error_body("QUOTA", "Storage full")));
    // --no-bump keeps 1.4.2+17 everywhere. -v writes its lines to stderr, which is why the verbose
    // checks below look at result.err.
    const RunResult result = run({"-v", "run", "-f", "prod", "--channel", "beta", "--no-bump"});
    EXPECT_EQ(result.status, 1);
    const std::string link = m_server.download_url_of("file-2");
    EXPECT_THAT(result.out, HasSubstr("→ Uploading to Stowline...\n"
                                      "  ✗ arm64-v8a - Init failed: QUOTA - Storage full\n"
                                      "  ✓ x86_64 → " +
                                      link +
                                      "\n→ Sending notification...\n"
                                      "  ✓ Notification sent!\n"));
    // The failed upload is still announced. The failure itself appears only on stderr after the
    // notification, and stdout shows no completion line.
    EXPECT_THAT(result.out, ::testing::EndsWith("  ✓ Notification sent!\n"));
    EXPECT_THAT(result.err, ::testing::EndsWith(
                                "\nError: Failed to upload 1 of 2 artifacts\n"
                                "ℹ Release not finished: version 1.4.2+17 (not bumped), built, 1 "
                                "of 2 uploaded, notified (without every file). Finish it with: "
                                "trovela run -f prod --resume\n"));
    EXPECT_THAT(result.err, HasSubstr("[verbose] Found 2 files to upload:\n"
                                      "[verbose]   - out/app-arm64-v8a-prod-release.apk\n"
                                      "[verbose]   - out/app-x86_64-prod-release.apk\n"
                                      "[verbose] Stowline config:\n"
                                      "[verbose]   api_url: " +
                                      m_server.url() +
                                      "\n"
                                      "[verbose]   bundle_id: com.example.weather\n"
                                      "[verbose]   channel: beta\n"));
    // In verbose mode these upload details are still not printed.
    for (const char* quiet : {"chunk_size: ", "Upload mappings", "Results:"}) {
        EXPECT_THAT(result.err, Not(HasSubstr(quiet)));
    }
    EXPECT_EQ(m_sink.message_fields(0),
              (std::vector<std::string>{"Version: 1.4.2+17", "Build: 17", "Flavor: PROD",
                                        "Error (arm64-v8a): ❌ Init failed: QUOTA - Storage full",
                                        "Download (x86_64): [📦 Download APK](" + link + ")"}));
    // No git section: the notified commit is not recorded.
    EXPECT_FALSE(m_project.exists(".trovela_cache"));
}

TEST_F(RunPipeline, AFailedNotificationEndsTheRunAfterTheUploads)
{
    configure(stowline_section() + discord_section() + "git: {}\n");
    // Only the "team" webhook answers 500. The masked URL in the error shows the sink URL without
    // its token, which run() also checks.
    m_sink.answer("team", Reply::text(500, "down"));
    const RunResult result = run({"run", "-f", "prod"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, ::testing::EndsWith("→ Sending notification...\n"));
    EXPECT_EQ(result.err,
              "Error: Discord webhook returned error status\n\nCaused by:\n    "
              "HTTP status 500 Internal Server Error from " +
                  m_sink.masked_url("team") +
                  "\nℹ Release not finished: bumped to 1.4.2+18, built, 2 of 2 uploaded, not "
                  "notified. Finish it with: trovela run -f prod --resume\n");
    // A failed notification undoes nothing: both files stay stored and the bump stays written. The
    // cache is left unwritten so that a resumed run can still notify.
    EXPECT_EQ(m_server.stored_files().size(), 2U);
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+18\n");
    EXPECT_FALSE(m_project.exists(".trovela_cache"));
}

TEST_F(RunPipeline, SkippedAndUnconfiguredStepsPrintNothing)
{
    struct Case {
        std::string sections;
        std::vector<std::string> args;
        std::string out;
        size_t messages;
    };
    // The fixture persists across the cases below, so the sink's request count accumulates. Each
    // `messages` value is a running total (0, 0, 0, 1, 2, 2), not the count for that case alone.
    const std::string all_sections = stowline_section() + discord_section() + "git: {}\n";
    // A prebuilt output lets the --sftp cases reach the upload step without building. There, a
    // missing upload section makes the step print nothing.
    m_project.write("out/app-x86_64-prod-release.apk", "built before");
    const std::vector<Case> cases = {
        {all_sections,
         {"run", "-f", "prod", "--no-bump", "--no-build", "--no-upload", "--no-notify"},
         std::string(kBanner) + kCompleted,
         0},
        // The flavor shortcut takes the same skip options.
        {all_sections,
         {"prod", "--no-bump", "--no-build", "--no-upload", "--no-notify"},
         std::string(kBanner) + kCompleted,
         0},
        {all_sections, {"prod", "-B", "-K", "-U", "-N"}, std::string(kBanner) + kCompleted, 0},
        // Forced SFTP without an SFTP section: the upload step is skipped silently.
        {all_sections,
         {"run", "-f", "prod", "--no-bump", "--no-build", "--sftp"},
         std::string(kBanner) + "→ Sending notification...\n  ✓ Notification sent!\n" + kCompleted,
         1},
        {all_sections,
         {"prod", "-B", "-K", "-s"},
         std::string(kBanner) + "→ Sending notification...\n  ✓ Notification sent!\n" + kCompleted,
         2},
        // No discord section, or no webhook in it: no notification lines.
        {stowline_section() + "discord:\n  webhooks: []\n",
         {"run", "-f", "prod", "--no-bump", "--no-build", "--no-upload"},
         std::string(kBanner) + kCompleted,
         2},
    };
    for (const Case& c : cases) {
        configure(c.sections);
        const RunResult result = run(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        // The last argument is printed as a label to tell the failing case apart.
        EXPECT_EQ(result.out, c.out) << c.args.back();
        EXPECT_EQ(m_sink.requests().size(), c.messages) << c.args.back();
    }
    // The first message comes from the first --sftp case, and every case skipped the bump, so the
    // version is still 17.
    EXPECT_EQ(m_sink.message_fields(0),
              (std::vector<std::string>{"Version: 1.4.2+17", "Build: 17", "Flavor: PROD",
                                        "Changes: • Add the radar screen\n• Start the app"}));
    // No case, including those with a Stowline section, contacted the release server.
    EXPECT_EQ(m_server.requests().size(), 0U);
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+17\n");
}

TEST_F(RunPipeline, NothingToUploadIsAWarning)
{
    configure(stowline_section() + discord_section());
    // With the build skipped and no files under out/, the upload step only warns. The run still
    // notifies and exits 0. The message has three fields, with no download or changes entries.
    const RunResult result = run({"run", "-f", "prod", "--no-build", "--no-bump"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kBanner) +
                              "  ⚠ No files found\n"
                              "→ Sending notification...\n  ✓ Notification sent!\n" +
                              kCompleted);
    EXPECT_EQ(m_sink.message_fields(0).size(), 3U);
}

TEST_F(RunPipeline, UnknownFlavorFailsAfterTheBumpWasWritten)
{
    configure(stowline_section() + discord_section());
    // The bump runs before the flavor is looked up. The failure therefore leaves pubspec.yaml
    // already at +18, and the banner shows the unknown name.
    RunResult result = run({"run", "-f", "ghost", "--no-build"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.out,
        "\n  trovela • WeatherNow • ghost  \n\n→ Bumping version...\n  ✓ 1.4.2+17 → 1.4.2+18\n");
    EXPECT_EQ(result.err,
              "Error: Flavor 'ghost' not found in config\n"
              "ℹ Release not finished: bumped to 1.4.2+18, build skipped, nothing uploaded, not "
              "notified. Finish it with: trovela run -f ghost --resume\n");
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+18\n");

    // A second attempt bumps again, from +18 to +19, because the earlier failure left the written
    // version in place.
    result = run({"run", "-f", "ghost"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, ::testing::StartsWith("Error: Flavor 'ghost' not found in config\n"
                                                  "ℹ Release not finished: bumped to 1.4.2+19, "
                                                  "not built,"));
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+19\n");

    // The shortcut checks the name before anything happens.
    result = run({"ghost"});
    // Unlike `run -f`, the shortcut fails with an empty stdout, the version still at +19 and no
    // notification sent.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+19\n");
    EXPECT_TRUE(m_sink.requests().empty());
}

TEST_F(RunPipeline, CargoProjectsBumpThePatchNumberByDefault)
{
    m_project.write("Cargo.toml", "[package]\nname = \"tool\"\nversion = \"0.9.4\"\n");
    m_project.write("trovela.yaml",
                    "project:\n  name: Tool\n  type: cargo\nflavors:\n  prod:\n"
                    "    build_commands: [\"true\"]\n    output_paths: []\n");
    // Both runs work on the same Cargo.toml in order. The default patch bump takes 0.9.4 to 0.9.5,
    // then "-t minor" takes 0.9.5 to 0.10.0, which resets the patch. The empty output_paths gives
    // nothing to upload.
    for (const auto& [args, version] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"prod"}, "0.9.5"}, {{"prod", "-t", "minor"}, "0.10.0"}}) {
        const RunResult result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_THAT(result.out, HasSubstr(" → " + version + "\n"));
        EXPECT_EQ(m_project.read("Cargo.toml"),
                  "[package]\nname = \"tool\"\nversion = \"" + version + "\"\n");
    }
}

TEST_F(RunPipeline, ForcedSftpSendsTheFilesToTheSshServer)
{
    TROVELA_SKIP_WITHOUT_SSHD();
    testing::SshdServer sshd;
    // The remote folder is created before the run, so the test expects the upload to write into an
    // existing directory.
    const fs::path key = sshd.admit_new_key(m_project.home());
    fs::create_directories(sshd.root() / "releases");

    configure(fmt::format("upload:\n  host: 127.0.0.1\n  port: {}\n  username: {}\n"
                          "  private_key: {}\n  remote_dir: releases\n",
                          sshd.port(), sshd.user(), key.string()) +
              stowline_section() + discord_section());
    const RunResult result = run({"-v", "run", "-f", "prod", "--sftp"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out,
                HasSubstr("→ Uploading via SFTP...\n"
                          "  ✓ arm64-v8a → releases/WeatherNow-1.4.2+18-arm64-v8a-prod.apk\n"
                          "  ✓ x86_64 → releases/WeatherNow-1.4.2+18-x86_64-prod.apk\n"
                          "→ Sending notification...\n"));
    // Verbose output reports only whether a password is set and never names the private key
    // setting.
    EXPECT_THAT(result.err, HasSubstr("[verbose]   password set: false\n"));
    EXPECT_THAT(result.err, Not(HasSubstr("private_key")));
    EXPECT_EQ(
        testing::read_whole_file(sshd.root() / "releases" / "WeatherNow-1.4.2+18-x86_64-prod.apk"),
        "x86_64 1.4.2+18\n");
    // Forcing SFTP replaces Stowline completely: the release server gets no request even though it
    // is configured.
    EXPECT_EQ(m_server.requests().size(), 0U);
    EXPECT_EQ(m_sink.message_fields(0).back(),
              "Upload (x86_64): ✅ Uploaded to: releases/WeatherNow-1.4.2+18-x86_64-prod.apk");
}

}  // namespace
}  // namespace trovela
