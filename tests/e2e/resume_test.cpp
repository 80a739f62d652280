// Finishing a failed release with `--resume`, against the release-server stand-in and a
// webhook sink, in a real git repository: the build command counts its runs in a marker file.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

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

// One artifact path for each of the three ABIs the build writes.
constexpr const char* kArm = "out/app-arm64-v8a-prod-release.apk";
constexpr const char* kArmV7 = "out/app-armeabi-v7a-prod-release.apk";
constexpr const char* kX86 = "out/app-x86_64-prod-release.apk";

// `text` with the elapsed times of the completion lines written as "T".
std::string without_times(std::string text)
{
    // Each "completed in " is followed by an elapsed time ending in 's', and the time plus its 's'
    // is replaced, so "completed in 1.25s" becomes "completed in T".
    const std::string mark = "completed in ";
    // The next search starts one character after the mark, which already lies past the replaced
    // text.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const size_t end = text.find('s', at + mark.size());
        // The length runs from just after the mark through the 's', so the unit is replaced as
        // well.
        text.replace(at + mark.size(), end + 1 - (at + mark.size()), "T");
    }
    return text;
}

class Resume : public ::testing::Test {
protected:
    Resume()
    {
        m_project.write("pubspec.yaml", "name: weather\nversion: 1.4.2+17\n");
        // Written before the repository is initialised, so trovela.yaml is part of the first
        // commit.
        configure("");
        // The build outputs and the run marker stay out of the commit.
        m_project.write(".gitignore", "out/\nbuild-runs.txt\n");
        testing::init_repository(m_project.path());
        testing::commit_everything(m_project.path(), "Start the app");
    }

    // trovela.yaml: the prod flavor, the release server, the webhooks, then `sections`.
    void configure(const std::string& sections,
                   const std::vector<std::string>& webhooks = {"team"}) const
    {
        // Names are quoted and joined with ", ": {"team", "ops"} gives "\"<team url>\", \"<ops
        // url>\"".
        std::string urls;
        for (const std::string& name : webhooks) {
            urls += (urls.empty() ? "\"" : ", \"") + m_sink.url(name) + "\"";
        }
        // Each build appends "run" to build-runs.txt, so the file counts builds. Each APK holds
        // its ABI and the pubspec version, such as "x86_64 1.4.2+18", so a build after a version
        // change gives different bytes.
        m_project.write(
            "trovela.yaml",
            fmt::format("project:\n  name: WeatherNow\n  bundle_id: com.example.weather\n"
                        "flavors:\n  prod:\n    build_commands:\n"
                        "      - echo run >> build-runs.txt\n"
                        "      - mkdir -p out\n"
                        "      - 'for abi in arm64-v8a armeabi-v7a x86_64; do sed -n "
                        "\"s/^version: */$abi /p\" pubspec.yaml > out/app-$abi-prod-release.apk; "
                        "done'\n"
                        "    output_paths: [\"out/app-*-{{flavor}}-release.apk\"]\n"
                        "stowline:\n  api_url: {}\n  api_key: k3y-S3CRET\n"
                        "discord:\n  webhooks: [{}]\n{}",
                        m_server.url(), urls, sections));
    }

    RunResult run(const std::vector<std::string>& args) const
    {
        // Output goes through without_times so that whole outputs can be compared exactly.
        RunResult result = m_project.run(args);
        result.out = without_times(result.out);
        return result;
    }

    // The one journal in the user's state folder.
    [[nodiscard]] fs::path journal() const
    {
        // The journal is kept under the test's home, not in the project. at(0) throws if the
        // folder holds no file.
        const fs::path folder = m_project.home() / ".local" / "state" / "trovela";
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            files.push_back(entry.path());
        }
        EXPECT_EQ(files.size(), 1U);
        return files.at(0);
    }

    // The first release: the first file's upload is refused, the other two arrive and the
    // message lists all three.
    void fail_one_upload_of_three() const
    {
        // Only the first init is refused, so the first file uploaded (arm64-v8a) fails and the
        // other two are stored.
        m_server.enqueue(testing::kStandInInit,
                         Reply::json(507, testing::api_error_body("QUOTA", "Storage full")));
        const RunResult first = run({"prod"});
        ASSERT_EQ(first.status, 1) << first.err;
        EXPECT_THAT(first.err, EndsWith("Error: Failed to upload 1 of 3 artifacts\n"
                                        "ℹ Release not finished: bumped to 1.4.2+18, built, 2 of 3 "
                                        "uploaded, notified (without every file). Finish it with: "
                                        "trovela prod --resume\n"));
        ASSERT_EQ(m_server.stored_files().size(), 2U);
        ASSERT_EQ(m_sink.requests().size(), 1U);
    }

    [[nodiscard]] std::vector<std::string> stored_names() const
    {
        std::vector<std::string> names;
        for (const testing::StoredFile& file : m_server.stored_files()) {
            names.push_back(file.filename);
        }
        return names;
    }

    testing::E2eProject m_project;
    // Mutable because const helpers such as fail_one_upload_of_three queue replies on it.
    mutable testing::StowlineStandIn m_server;
    testing::WebhookSink m_sink;
};

// Every run of the prod flavor prints this banner before its steps.
constexpr const char* kBanner = "\n  trovela • WeatherNow • prod  \n\n";

// A dry run of the resume prints the plan the resume would act on and touches nothing: no
// file of the project, no journal, no request.
TEST_F(Resume, ADryRunShowsThePlanAndChangesNothing)
{
    fail_one_upload_of_three();
    // Digests of the project and the home cover the pubspec, the build outputs and the journal, so
    // any write by the dry run would change one of them.
    const std::string project_before = testing::tree_digest(m_project.path());
    const std::string home_before = testing::tree_digest(m_project.home());
    const size_t server_requests = m_server.requests().size();

    const RunResult result = run({"prod", "--resume", "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The plan lists every step as done before or to do, in order: bump, build, each upload,
    // notification.
    EXPECT_EQ(result.out, std::string("ℹ Dry run: nothing will be changed\n") + kBanner +
                              "→ Resuming the release of 1.4.2+18\n"
                              "  ✓ Version 1.4.2+18 bumped before, not bumped again\n"
                              "  ✓ Build finished before; 3 artifacts unchanged\n"
                              "  ✓ Uploaded before: " +
                              kArmV7 + "\n  ✓ Uploaded before: " + kX86 + "\n  • Upload: " + kArm +
                              "\n  • Notify with every file\n"
                              "\n✓ Dry run completed: nothing was changed\n");
    EXPECT_EQ(testing::tree_digest(m_project.path()), project_before);
    EXPECT_EQ(testing::tree_digest(m_project.home()), home_before);
    EXPECT_EQ(m_server.requests().size(), server_requests);
    // Still only the first release's message: the dry run posted nothing.
    EXPECT_EQ(m_sink.requests().size(), 1U);

    // Step options are refused as by the resume itself.
    const RunResult refused = run({"run", "-f", "prod", "--resume", "--no-build", "--dry-run"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("--resume finishes the release with the options it was "
                                       "started with"));
    // The refusal happens before anything is written, the journal included.
    EXPECT_EQ(testing::tree_digest(m_project.home()), home_before);
}

TEST_F(Resume, UploadsOnlyTheFailedFileAndAnnouncesEveryFileOnce)
{
    fail_one_upload_of_three();
    const RunResult result = run({"prod", "--resume"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The newly stored arm64-v8a file.
    const std::string link = m_server.download_url_of("file-6");
    EXPECT_EQ(result.out, std::string(kBanner) +
                              "→ Resuming the release of 1.4.2+18\n"
                              "  ✓ Version 1.4.2+18 bumped before, not bumped again\n"
                              "  ✓ Build finished before; 3 artifacts unchanged\n"
                              "  ✓ Uploaded before: " +
                              kArmV7 +
                              "\n"
                              "  ✓ Uploaded before: " +
                              kX86 +
                              "\n"
                              "  • Upload: " +
                              kArm +
                              "\n"
                              "  • Notify with every file\n"
                              "→ Uploading to Stowline...\n"
                              "  ✓ arm64-v8a → " +
                              link +
                              "\n"
                              "→ Sending notification...\n"
                              "  ✓ Notification sent!\n"
                              "\n✓ Pipeline completed in T\n");
    EXPECT_EQ(m_project.read("build-runs.txt"), "run\n");  // never built again
    // The version stays at 1.4.2+18; the resume does not bump to 1.4.2+19.
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+18\n");
    // Storage order: the two earlier uploads, then the file the resume sent.
    EXPECT_EQ(stored_names(), (std::vector<std::string>{
                                  "WeatherNow-1.4.2+18-armeabi-v7a-prod.apk",
                                  "WeatherNow-1.4.2+18-x86_64-prod.apk",
                                  "WeatherNow-1.4.2+18-arm64-v8a-prod.apk",
                              }));
    // Three inits from the first run, one of them refused, plus one for the resent file.
    EXPECT_EQ(m_server.requests(testing::kStandInInit).size(), 4U);
    ASSERT_EQ(m_sink.requests().size(), 2U);
    // The new message lists every ABI in ABI order, no matter in which run each file was uploaded.
    EXPECT_EQ(
        m_sink.message_fields(1),
        (std::vector<std::string>{
            "Version: 1.4.2+18",
            "Build: 18",
            "Flavor: PROD",
            "Download (arm64-v8a): [📦 Download APK](" + link + ")",
            "Download (armeabi-v7a): [📦 Download APK](" + m_server.download_url_of("file-2") + ")",
            "Download (x86_64): [📦 Download APK](" + m_server.download_url_of("file-4") + ")",
        }));

    // The release is complete: there is nothing left to finish.
    const RunResult again = run({"run", "-f", "prod", "--resume"});
    EXPECT_EQ(again.status, 1);
    // A completed release cannot be resumed, and the refusal posts nothing more.
    EXPECT_EQ(again.err,
              "Error: Nothing to resume: the last release of flavor 'prod' (1.4.2+18) completed\n");
    EXPECT_EQ(m_sink.requests().size(), 2U);
}

TEST_F(Resume, RebuildsWhenAnArtifactChangedAndNeverAnnouncesACompleteReleaseTwice)
{
    // All files arrive, but the message does not go out.
    m_sink.answer_next("team", {Reply::text(500, "down")});
    const RunResult first = run({"run", "-f", "prod"});
    ASSERT_EQ(first.status, 1);
    EXPECT_THAT(first.err, EndsWith("ℹ Release not finished: bumped to 1.4.2+18, built, 3 of 3 "
                                    "uploaded, not notified. Finish it with: trovela run -f prod "
                                    "--resume\n"));
    // Changing a built file after the run makes the resume build again.
    m_project.write(kX86, "tampered");

    const RunResult result = run({"run", "-f", "prod", "--resume"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out,
                HasSubstr("  • Build again: " + std::string(kX86) + " changed since the build\n"));
    // Two lines: the first run's build and the resume's.
    EXPECT_EQ(m_project.read("build-runs.txt"), "run\nrun\n");
    // The new build gave the same bytes, so each file's earlier delivery stands.
    EXPECT_EQ(m_server.stored_files().size(), 3U);
    EXPECT_THAT(result.out, Not(HasSubstr("Uploading")));
    ASSERT_EQ(m_sink.requests().size(), 2U);
    // Version, Build and Flavor plus one Download field for each of the three files.
    EXPECT_EQ(m_sink.message_fields(1).size(), 6U);
    EXPECT_EQ(m_project.read("pubspec.yaml"), "name: weather\nversion: 1.4.2+18\n");
}

// A release cancelled (SIGTERM, as CI cancels a job) while its second file is on its way:
// the file that arrived before is known, and the resume sends only the other two.
TEST_F(Resume, AReleaseEndedBySignalDuringTheUploadKeepsTheFilesThatArrived)
{
    // Per the test's setup, inits after the first hang, so the second upload stays in flight. The
    // callback waits up to 20 seconds for that second init, then sends SIGTERM.
    m_server.hang_inits_after(1);
    testing::RunOptions options;
    options.while_running = [this](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_server.requests(testing::kStandInInit).size() < 2 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGTERM);
    };
    const RunResult first = m_project.run_with({"prod"}, options);
    // A run ended by SIGTERM reports 128 plus the signal number, which is 143 where SIGTERM is 15.
    ASSERT_EQ(first.status, 128 + SIGTERM) << first.err;
    ASSERT_EQ(stored_names(), std::vector<std::string>{"WeatherNow-1.4.2+18-arm64-v8a-prod.apk"});
    // Inits are answered again for the resume.
    m_server.hang_inits_after(std::nullopt);

    const RunResult result = run({"prod", "--resume"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("  ✓ Uploaded before: " + std::string(kArm) +
                                      "\n  • Upload: " + kArmV7 + "\n  • Upload: " + kX86 + "\n"));
    // Two inits from the first run, the second of which hung, plus one for each of the two
    // remaining files.
    EXPECT_EQ(m_server.requests(testing::kStandInInit).size(), 4U);
    EXPECT_EQ(stored_names(), (std::vector<std::string>{
                                  "WeatherNow-1.4.2+18-arm64-v8a-prod.apk",
                                  "WeatherNow-1.4.2+18-armeabi-v7a-prod.apk",
                                  "WeatherNow-1.4.2+18-x86_64-prod.apk",
                              }));
    EXPECT_EQ(m_project.read("build-runs.txt"), "run\n");
    // The first run never reached the notification, so message 0 is the resume's, listing all
    // three files.
    ASSERT_EQ(m_sink.requests().size(), 1U);
    EXPECT_EQ(m_sink.message_fields(0).size(), 6U);
}

// Two webhooks, the second of which fails: the resume posts the same message only where it
// did not arrive.
TEST_F(Resume, PostsAnUnchangedMessageOnlyWhereItDidNotArrive)
{
    configure("", {"team", "ops"});
    // Only the first post to "ops" fails.
    m_sink.answer_next("ops", {Reply::text(500, "down")});
    const RunResult first = run({"prod"});
    ASSERT_EQ(first.status, 1);
    EXPECT_THAT(first.err, EndsWith("3 of 3 uploaded, notified in part. Finish it with: "
                                    "trovela prod --resume\n"));

    const RunResult result = run({"prod", "--resume"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The message did not change, so the resume posts only to "ops", and that post equals the
    // first message to "team".
    EXPECT_EQ(m_sink.called(), (std::vector<std::string>{"team", "ops", "ops"}));
    EXPECT_EQ(m_sink.message_fields(2), m_sink.message_fields(0));
    // All three files arrived in the first run, so nothing was uploaded again.
    EXPECT_EQ(m_server.requests(testing::kStandInInit).size(), 3U);
}

// The message of a release with a failed file reached one webhook of two; once the resume
// has delivered that file, the message says more, and every webhook gets it whole.
TEST_F(Resume, PostsAChangedMessageToEveryWebhook)
{
    configure("", {"team", "ops"});
    m_sink.answer_next("ops", {Reply::text(500, "down")});
    m_server.enqueue(testing::kStandInInit,
                     Reply::json(507, testing::api_error_body("QUOTA", "Storage full")));
    const RunResult first = run({"prod"});
    ASSERT_EQ(first.status, 1);
    EXPECT_THAT(first.err, EndsWith("2 of 3 uploaded, notified in part. Finish it with: "
                                    "trovela prod --resume\n"));

    const RunResult result = run({"prod", "--resume"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The message now has the arm64-v8a link, so both webhooks get it again.
    EXPECT_EQ(m_sink.called(), (std::vector<std::string>{"team", "ops", "team", "ops"}));
    EXPECT_EQ(
        m_sink.message_fields(2),
        (std::vector<std::string>{
            "Version: 1.4.2+18",
            "Build: 18",
            "Flavor: PROD",
            "Download (arm64-v8a): [📦 Download APK](" + m_server.download_url_of("file-6") + ")",
            "Download (armeabi-v7a): [📦 Download APK](" + m_server.download_url_of("file-2") + ")",
            "Download (x86_64): [📦 Download APK](" + m_server.download_url_of("file-4") + ")",
        }));
    EXPECT_EQ(m_sink.message_fields(3), m_sink.message_fields(2));
}

TEST_F(Resume, RefusesWhatItCannotFinishAndChangesNothing)
{
    // Before any release there is no journal for the prod flavor.
    const RunResult none = run({"prod", "--resume"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "Error: Nothing to resume: no release of flavor 'prod' was started in "
              "this project\n");

    fail_one_upload_of_three();
    // The list in the refusal's cause names every option that is not accepted with --resume.
    const RunResult with_options = run({"run", "-f", "prod", "--resume", "--no-build"});
    EXPECT_EQ(with_options.status, 1);
    EXPECT_EQ(with_options.err,
              "Error: --resume finishes the release with the options it was started with\n\n"
              "Caused by:\n    Leave out --no-bump, --no-build, --no-upload, --no-notify, "
              "--sftp, --channel and --changelog\n");

    const fs::path file = journal();
    // The journal is read and written through m_project.dir(), with its path taken relative to
    // that folder.
    const std::string recorded = m_project.dir().read(fs::relative(file, m_project.dir().path()));
    // The journal records the project's canonical path, and the "belongs to another release" case
    // replaces that path.
    const std::string real_project = fs::canonical(m_project.path()).string();
    struct Case {
        std::string journal;  // empty: as recorded
        std::string pubspec;  // empty: as released
        std::string error;
    };
    // Replaces the first occurrence of `from` in the recorded journal.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = recorded;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // In order: a truncated journal, an unknown format, a journal written by another program
    // version, a journal of another project, and a pubspec whose version moved past the release.
    const std::vector<Case> cases = {
        {"{\"format\": 1, ", "",
         "Error: The release journal " + file.string() + " cannot be read\n"},
        {replaced("\"format\": 1", "\"format\": 7"), "",
         "Error: The release journal " + file.string() +
             " cannot be read\n\nCaused by:\n    unsupported journal format 7 (this trovela "
             "reads format 1)\n"},
        {replaced("\"program_version\": \"", "\"program_version\": \"0.0.1-old"), "",
         "Error: The release journal " + file.string() + " was written by trovela 0.0.1-old"},
        {replaced(real_project, "/elsewhere"), "",
         "Error: The release journal " + file.string() +
             " belongs to another release (flavor 'prod' of /elsewhere)\n"},
        {"", "name: weather\nversion: 1.4.2+19\n",
         "Error: Cannot resume the release of 1.4.2+18: the version file shows 1.4.2+19 now\n"},
    };
    for (const Case& c : cases) {
        const std::string journal_text = c.journal.empty() ? recorded : c.journal;
        const std::string pubspec =
            c.pubspec.empty() ? "name: weather\nversion: 1.4.2+18\n" : c.pubspec;
        // Each case sets both files, then checks that the refused resume left them byte for byte
        // as written and did not build again.
        m_project.dir().write(fs::relative(file, m_project.dir().path()).string(), journal_text);
        m_project.write("pubspec.yaml", pubspec);
        const RunResult result = run({"prod", "--resume"});
        EXPECT_EQ(result.status, 1) << c.error;
        EXPECT_THAT(result.err, ::testing::StartsWith(c.error));
        EXPECT_EQ(m_project.dir().read(fs::relative(file, m_project.dir().path()).string()),
                  journal_text);
        EXPECT_EQ(m_project.read("pubspec.yaml"), pubspec);
        EXPECT_EQ(m_project.read("build-runs.txt"), "run\n");
    }
    // None of the refused resumes uploaded or posted anything beyond the first release's.
    EXPECT_EQ(m_server.stored_files().size(), 2U);
    EXPECT_EQ(m_sink.requests().size(), 1U);
}

TEST_F(Resume, FinishesAnSftpReleaseOverTheSameRoute)
{
    // Skips this test when no SSH server can be started.
    TROVELA_SKIP_WITHOUT_SSHD();
    testing::SshdServer sshd;
    // The new key is admitted for the test's home and used as private_key in the upload section.
    const fs::path key = sshd.admit_new_key(m_project.home());
    const fs::path releases = sshd.root() / "releases";
    // A folder in the place of one file's final name: that file cannot be put there.
    const fs::path blocked = releases / "WeatherNow-1.4.2+18-x86_64-prod.apk";
    // Creating a file inside it makes the blocked path a non-empty folder.
    fs::create_directories(blocked / "inside");
    configure(
        fmt::format("upload:\n  host: 127.0.0.1\n  port: {}\n  username: {}\n"
                    "  private_key: {}\n  remote_dir: releases\n",
                    sshd.port(), sshd.user(), key.string()));

    // With --sftp the upload goes to the SSH server, and only the x86_64 file fails.
    const RunResult first = run({"run", "-f", "prod", "--sftp"});
    ASSERT_EQ(first.status, 1) << first.err;
    EXPECT_THAT(first.out, HasSubstr("  ✗ x86_64 - "));
    EXPECT_THAT(first.err, EndsWith("2 of 3 uploaded, notified (without every file). Finish it "
                                    "with: trovela run -f prod --resume\n"));
    // Removing the blocking folder lets the resume put the file in place.
    fs::remove_all(blocked);

    // The release was started with --sftp; the resume keeps to it.
    const RunResult result = run({"run", "-f", "prod", "--resume"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("→ Uploading via SFTP...\n"
                                      "  ✓ x86_64 → releases/WeatherNow-1.4.2+18-x86_64-prod.apk\n"
                                      "→ Sending notification...\n"));
    // The file holds the first build's bytes, so the resume sent the existing artifact without
    // building again.
    EXPECT_EQ(testing::read_whole_file(blocked), "x86_64 1.4.2+18\n");
    EXPECT_EQ(m_project.read("build-runs.txt"), "run\n");
    // Neither the first run nor the resume sent a request to the release server.
    EXPECT_TRUE(m_server.requests().empty());
    ASSERT_EQ(m_sink.requests().size(), 2U);
    EXPECT_EQ(m_sink.message_fields(1).size(), 6U);
    // SFTP uploads appear as an "Upload" field with the remote path, not as a download link.
    EXPECT_EQ(m_sink.message_fields(1).back(),
              "Upload (x86_64): ✅ Uploaded to: releases/WeatherNow-1.4.2+18-x86_64-prod.apk");
}

}  // namespace
}  // namespace trovela
