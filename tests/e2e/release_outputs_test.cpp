// What a release leaves for the next step of a CI job: the --results-file JSON of `run`,
// the flavor shortcut and `upload`, and the GitHub Actions step outputs and summary, with
// the variables pointed at temporary files.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "support/e2e_project.hpp"
#include "support/git_repo.hpp"
#include "support/stowline_stand_in.hpp"
#include "support/temp_dir.hpp"
#include "support/webhook_sink.hpp"

namespace trovela {
namespace {

using ::testing::HasSubstr;
using testing::Reply;
using testing::RunResult;

// Each test gets a project at version 1.4.2+17, committed in git, plus the release server, a
// webhook sink and a temporary folder whose "github" subfolder receives the step files.
class ReleaseOutputs : public ::testing::Test {
protected:
    ReleaseOutputs()
    {
        m_project.write("pubspec.yaml", "name: weather\nversion: 1.4.2+17\n");
        testing::init_repository(m_project.path());
        testing::commit_everything(m_project.path(), "Start the app");
        std::filesystem::create_directories(m_files.path() / "github");
    }

    // The prod flavor builds two APKs that name the ABI; `build` replaces its commands.
    void configure(bool with_discord, std::string_view build = {}) const
    {
        // By default the build writes one APK per ABI whose content is the ABI name. A non-empty
        // `build` replaces all of that with the single command given, such as "exit 3".
        const std::string commands = build.empty()
                                         ? "      - mkdir -p out\n"
                                           "      - 'for abi in arm64-v8a x86_64; do echo $abi > "
                                           "out/app-$abi-prod-release.apk; done'\n"
                                         : fmt::format("      - {}\n", build);
        // The doubled braces write a literal "{flavor}" for trovela to fill in, so for prod the
        // pattern matches out/app-*-prod-release.apk. A discord section is written only when
        // with_discord is true.
        m_project.write(
            "trovela.yaml",
            fmt::format("project:\n  name: WeatherNow\n  bundle_id: com.example.weather\n"
                        "flavors:\n  prod:\n    build_commands:\n{}"
                        "    output_paths: [\"out/app-*-{{flavor}}-release.apk\"]\n"
                        "stowline:\n  api_url: {}\n  api_key: k3y\n{}",
                        commands, m_server.url(),
                        with_discord
                            ? fmt::format("discord:\n  webhooks: [\"{}\"]\n", m_sink.url("team"))
                            : ""));
    }

    // Runs trovela with GITHUB_OUTPUT and GITHUB_STEP_SUMMARY naming files of the test.
    RunResult run(const std::vector<std::string>& args,
                  std::string_view output = "github/output") const
    {
        // Both step variables point into m_files, and `output` lets a test choose where
        // GITHUB_OUTPUT points, relative to m_files.
        return m_project.run(
            args, {{"GITHUB_OUTPUT", (m_files.path() / output).string()},
                   {"GITHUB_STEP_SUMMARY", (m_files.path() / "github/summary.md").string()}});
    }

    [[nodiscard]] nlohmann::json results_file() const
    {
        // Parses release.json from the project folder and throws if it is missing or is not JSON.
        return nlohmann::json::parse(m_project.read("release.json"));
    }

    testing::E2eProject m_project;
    testing::StowlineStandIn m_server;
    testing::WebhookSink m_sink;
    testing::TempDir m_files;
};

TEST_F(ReleaseOutputs, RunWritesTheResultsFileAndTheGithubOutputs)
{
    configure(true);
    // A line already in GITHUB_OUTPUT must survive, which shows the outputs are appended to the
    // file.
    m_files.write("github/output", "earlier=kept\n");
    const RunResult result = run({"run", "-f", "prod", "--results-file", "release.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const std::string link_1 = m_server.download_url_of("file-2");
    const std::string link_2 = m_server.download_url_of("file-4");
    // `run` bumps 1.4.2+17 to 1.4.2+18 before building, and each remote name combines project,
    // version, ABI and flavor.
    const nlohmann::json results = nlohmann::json::parse(fmt::format(
        R"([{{"local_path":"out/app-arm64-v8a-prod-release.apk",
              "remote_path":"WeatherNow-1.4.2+18-arm64-v8a-prod.apk","download_url":"{}",
              "architecture":"arm64-v8a","success":true,"error":null}},
            {{"local_path":"out/app-x86_64-prod-release.apk",
              "remote_path":"WeatherNow-1.4.2+18-x86_64-prod.apk","download_url":"{}",
              "architecture":"x86_64","success":true,"error":null}}])",
        link_1, link_2));
    // "notified" is true because a discord webhook was configured and the post reached the sink.
    EXPECT_EQ(results_file(), (nlohmann::json{{"project", "WeatherNow"},
                                              {"flavor", "prod"},
                                              {"version", "1.4.2+18"},
                                              {"results", results},
                                              {"notified", true}}));
    // Earlier outputs of the job stay; ours follow, one line each.
    const std::string output = m_files.read("github/output");
    // The results output is single-line JSON, so the file holds exactly three lines: earlier,
    // version and results.
    const std::string prefix = "earlier=kept\nversion=1.4.2+18\nresults=";
    ASSERT_TRUE(output.starts_with(prefix) && output.ends_with("]\n")) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 3);
    EXPECT_EQ(nlohmann::json::parse(output.substr(prefix.size())), results);
    // Markdown-sensitive characters are escaped in the tables, so x86_64 appears as x86\_64.
    EXPECT_EQ(m_files.read("github/summary.md"),
              "### Release\n\n"
              "| Project | Flavor | Version | Notified |\n|---|---|---|---|\n"
              "| WeatherNow | prod | 1.4.2+18 | yes |\n\n"
              "| Artifact | Architecture | Link or error |\n|---|---|---|\n"
              "| WeatherNow-1.4.2+18-arm64-v8a-prod.apk | arm64-v8a | ✅ [" +
                  link_1 + "](" + link_1 +
                  ") |\n"
                  "| WeatherNow-1.4.2+18-x86\\_64-prod.apk | x86\\_64 | ✅ [" +
                  link_2 + "](" + link_2 + ") |\n\n");
}

TEST_F(ReleaseOutputs, AFailedUploadIsRecordedAndStillFailsTheShortcut)
{
    configure(false);
    // The release server refuses the first upload's init with 507, so one of the two artifacts
    // fails.
    m_server.enqueue(testing::kStandInInit,
                     Reply::json(507, testing::api_error_body("QUOTA", "Storage <full> | now")));
    // The flavor shortcut fails with status 1 and still writes the results file.
    const RunResult result = run({"prod", "--results-file", "release.json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, ::testing::HasSubstr("Error: Failed to upload 1 of 2 artifacts\n"));

    const nlohmann::json record = results_file();
    // No discord section was configured, so nothing was notified.
    EXPECT_EQ(record["notified"], false);
    EXPECT_EQ(record["results"][0]["success"], false);
    EXPECT_EQ(record["results"][0]["error"], "Init failed: QUOTA - Storage <full> | now");
    EXPECT_EQ(record["results"][1]["success"], true);
    // The server's words stay text in the summary's table.
    EXPECT_THAT(m_files.read("github/summary.md"),
                HasSubstr("| ❌ Init failed: QUOTA - Storage &lt;full&gt; \\| now |\n"));
}

TEST_F(ReleaseOutputs, NothingIsWrittenWhenTheRunFailsBeforeTheUploadStep)
{
    // The build fails before any upload, so neither the results file nor the GitHub files are
    // created.
    configure(false, "exit 3");
    const RunResult result = run({"prod", "--results-file", "release.json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(m_project.exists("release.json"));
    EXPECT_FALSE(std::filesystem::exists(m_files.path() / "github/output"));
    EXPECT_FALSE(std::filesystem::exists(m_files.path() / "github/summary.md"));
}

TEST_F(ReleaseOutputs, SkippedUploadGivesAnEmptyList)
{
    configure(false);
    const RunResult result =
        run({"run", "-f", "prod", "-U", "-K", "-B", "--results-file", "release.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    // With these three flags nothing is uploaded and the version stays 1.4.2+17, yet the results
    // file is written with an empty list.
    EXPECT_EQ(results_file(), (nlohmann::json{{"project", "WeatherNow"},
                                              {"flavor", "prod"},
                                              {"version", "1.4.2+17"},
                                              {"results", nlohmann::json::array()},
                                              {"notified", false}}));
    // No earlier content existed, so the file holds just the two lines.
    EXPECT_EQ(m_files.read("github/output"), "version=1.4.2+17\nresults=[]\n");
    EXPECT_THAT(m_files.read("github/summary.md"), HasSubstr("No artifacts were uploaded.\n"));
}

TEST_F(ReleaseOutputs, UploadWritesTheResultsFileButNoStepOutputs)
{
    configure(false);
    // Only one APK exists and `upload` does not bump, so there is one result, named with 1.4.2+17.
    m_project.write("out/app-arm64-v8a-prod-release.apk", "apk");
    const RunResult result = run({"upload", "-f", "prod", "--results-file", "release.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json record = results_file();
    EXPECT_EQ(record["version"], "1.4.2+17");
    EXPECT_EQ(record["notified"], false);
    ASSERT_EQ(record["results"].size(), 1U);
    EXPECT_EQ(record["results"][0]["remote_path"], "WeatherNow-1.4.2+17-arm64-v8a-prod.apk");
    // `upload` writes the results file but never GITHUB_OUTPUT.
    EXPECT_FALSE(std::filesystem::exists(m_files.path() / "github/output"));
}

// The release happened: files that cannot be written are warnings, and the status says how
// the release went.
TEST_F(ReleaseOutputs, UnwritableFilesAreWarningsThatLeaveTheStatusAlone)
{
    configure(false);
    // Writing a file inside github/output makes that path a folder, so the step outputs cannot be
    // written there; the results file's folder does not exist either.
    m_files.write("github/output/inside", "a folder where the file should be");
    const RunResult result =
        run({"run", "-f", "prod", "--results-file", "missing/folder/release.json"});
    // Both write failures are warnings: the release succeeded and the status stays 0, and the
    // summary, which can still be written, is written.
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr("✓ Pipeline completed in "));
    EXPECT_THAT(result.err,
                HasSubstr("Warning: Failed to write the results file missing/folder/release.json"));
    EXPECT_THAT(result.err, HasSubstr(fmt::format("Warning: Failed to write the step outputs to {} "
                                                  "(GITHUB_OUTPUT): ",
                                                  (m_files.path() / "github/output").string())));
    EXPECT_THAT(m_files.read("github/summary.md"), HasSubstr("| WeatherNow | prod | 1.4.2+18 |"));

    // A refused upload on a second run fails the status, with the same warning printed alongside
    // the error.
    m_server.enqueue(testing::kStandInInit,
                     Reply::json(507, testing::api_error_body("QUOTA", "Storage full")));
    const RunResult failed =
        run({"run", "-f", "prod", "--results-file", "missing/folder/release.json"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.err, HasSubstr("Warning: Failed to write the results file"));
    EXPECT_THAT(failed.err, ::testing::HasSubstr("Error: Failed to upload 1 of 2 artifacts\n"));
}

}  // namespace
}  // namespace trovela
