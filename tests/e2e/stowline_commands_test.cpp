// `trovela upload` and `trovela sync` against the release-server stand-in on loopback.
#include <gtest/gtest.h>

#include "support/e2e_project.hpp"
#include "support/stowline_stand_in.hpp"

namespace trovela {
namespace {

using testing::Reply;
using testing::RunResult;
using testing::StowlineStandIn;

// A distinctive value, so the assertions can search every stream for it and show that the key is
// never printed.
constexpr const char* kApiKey = "stowline-secret-4711";

class StowlineCommands : public ::testing::Test {
protected:
    testing::E2eProject project;
    StowlineStandIn server;

    // Each test starts with version 1.2.3+45 and two prod artifacts. The APK is 11 bytes and the
    // bundle 6 bytes, and those sizes reappear in the progress-bar checks.
    StowlineCommands()
    {
        project.write("pubspec.yaml", "name: myapp\nversion: 1.2.3+45\n");
        project.write("build/app-arm64-v8a-prod-release.apk", "arm64 build");
        project.write("build/app-prod-release.aab", "bundle");
    }

    // A slash is appended to the URL, and the verbose config echo repeats it. Passing "" writes an
    // empty quoted key, which the missing-key test relies on.
    void configure(const std::string& api_key = kApiKey) const
    {
        // An `upload` section too: the release server still takes the upload.
        project.write("trovela.yaml",
                      "project:\n  name: myapp\n  bundle_id: com.example.myapp\n"
                      "flavors:\n  prod:\n    build_commands: [echo]\n"
                      "    output_paths: [\"build/*-{flavor}-*\"]\n"
                      "upload:\n  host: 127.0.0.1\n  username: nobody\n  remote_dir: up\n"
                      "stowline:\n  api_url: " +
                          server.url() + "/\n  channel: beta\n  api_key: \"" + api_key + "\"\n");
    }

    RunResult run(const std::vector<std::string>& args) const { return project.run(args); }
};

TEST_F(StowlineCommands, UploadSendsEachArtifactAndReportsEachOutcome)
{
    configure();
    // The server refuses an init request with 507. The test expects exactly one of the two
    // artifacts to meet that refusal and the other to be stored.
    server.enqueue(testing::kStandInInit,
                   Reply::json(507, testing::api_error_body("QUOTA", "Storage full")));
    // -c nightly overrides the configured channel beta. Both the verbose config and the completion
    // body must show nightly.
    const RunResult result = run({"--verbose", "upload", "-f", "prod", "-c", "nightly"});
    // Every file is tried and reported, then the failed one fails the command.
    EXPECT_EQ(result.status, 1);
    // The "}]" right before the error shows the verbose JSON results are printed before the
    // command fails.
    EXPECT_TRUE(result.err.ends_with("}]\nError: Failed to upload 1 of 2 artifacts\n"))
        << result.err;

    // Which artifact meets the refusal depends on the order discovery finds them in.
    const std::vector<testing::StoredFile> stored = server.stored_files();
    ASSERT_EQ(stored.size(), 1u);
    // The stored bytes tell which artifact went through, so the other one must be the refused one.
    const bool bundle_stored = stored[0].bytes == "bundle";
    const std::string ok_arch = bundle_stored ? "bundle" : "arm64-v8a";
    const std::string failed_arch = bundle_stored ? "arm64-v8a" : "bundle";
    EXPECT_TRUE(result.out.starts_with("→ Uploading to Stowline...\n")) << result.out;
    EXPECT_NE(result.out.find("  ✗ " + failed_arch + " - Init failed: QUOTA - Storage full\n"),
              std::string::npos)
        << result.out;
    // file-2 is the id the server gave the accepted upload. The verbose results pair it with
    // version_id 1002.
    EXPECT_NE(result.out.find("  ✓ " + ok_arch + " → " + server.download_url_of("file-2") + "\n"),
              std::string::npos)
        << result.out;
    // Verbose lines go to standard error only.
    EXPECT_EQ(result.out.find("[verbose]"), std::string::npos);

    EXPECT_NE(result.err.find("[verbose] Stowline config:\n[verbose]   api_url: " + server.url() +
                              "/\n[verbose]   bundle_id: com.example.myapp\n"
                              "[verbose]   channel: nightly\n"
                              "[verbose]   chunk_size: 10485760 bytes\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("[verbose] Results: [{\"local_path\":"), std::string::npos);
    EXPECT_NE(result.err.find("\"version_id\":1002,\"file_uuid\":\"file-2\",\"success\":true"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find(kApiKey), std::string::npos);
    EXPECT_EQ(result.out.find(kApiKey), std::string::npos);
    EXPECT_NE(stored[0].complete_body.find("\"channel\":\"nightly\""), std::string::npos);
    // The build number 45 is taken from the "+45" in pubspec.yaml.
    EXPECT_NE(stored[0].complete_body.find("\"build_number\":45"), std::string::npos);
}

TEST_F(StowlineCommands, UploadDrawsABarPerFileOnATerminal)
{
    configure();
    // PtySession runs the command on a pseudo-terminal, so the program sees a terminal and draws
    // bars. screen() returns the rendered screen text.
    testing::PtySession session({"upload", "-f", "prod"}, project.pty_options());
    EXPECT_EQ(session.wait(), 0) << session.output();
    const std::string screen = session.screen();
    // 11 B and 6 B are the sizes of the two artifacts. A bar of 40 '#' marks means that file
    // finished.
    for (const char* bar : {"[########################################] 11 B/11 B",
                            "[########################################] 6 B/6 B"}) {
        EXPECT_NE(screen.find(bar), std::string::npos) << screen;
    }
    EXPECT_NE(screen.find("✓ bundle → " + server.url() + "/files/"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kApiKey), std::string::npos);
}

TEST_F(StowlineCommands, VerboseLinesDuringAnUploadOnATerminalStayOutOfTheBar)
{
    configure();
    testing::PtySession session({"--verbose", "upload", "-f", "prod"}, project.pty_options());
    EXPECT_EQ(session.wait(), 0) << session.output();
    const std::string screen = session.screen();
    // Every row is checked: a verbose line must start its own row and must hold no "] 0 B/" bar
    // fragment. So a verbose line written into the middle of a bar row fails the test.
    size_t chunk_lines = 0;
    size_t start = 0;
    while (start < screen.size()) {
        // On a last row without a newline, find returns npos, and the min clips it to the end of
        // the screen.
        const size_t end = std::min(screen.find('\n', start), screen.size());
        const std::string row = screen.substr(start, end - start);
        if (row.find("[verbose]") != std::string::npos) {
            EXPECT_TRUE(row.starts_with("[verbose]")) << screen;
            EXPECT_EQ(row.find("] 0 B/"), std::string::npos) << screen;
            chunk_lines += row.starts_with("[verbose] Uploading chunk 0 (") ? 1 : 0;
        }
        start = end + 1;
    }
    // There are exactly two chunk-0 lines, one per file, since each file fits in one 10 MiB chunk.
    EXPECT_EQ(chunk_lines, 2u) << screen;
}

TEST_F(StowlineCommands, UploadWithoutAnApiKeyFailsBeforeSendingAnything)
{
    // An empty key fails after the heading line but before any request reaches the server.
    configure("");
    const RunResult result = run({"upload", "-f", "prod"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "→ Uploading to Stowline...\n");
    EXPECT_EQ(result.err,
              "Error: Stowline API key is not configured. Add api_key to stowline section in "
              "trovela.yaml or trovela.local.yaml\n");
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(StowlineCommands, SyncTakesTheServersVersionAndBumpsIt)
{
    configure();
    // The remote 1.3.0+2 becomes local 1.3.0+3: sync takes the server's version and raises its
    // build number by one.
    server.set_latest(Reply::json(
        200, R"({"version": "1.3.0", "build": 2, "versionString": "1.3.0+2", "channel": "beta"})"));
    const RunResult result = run({"--verbose", "sync"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "→ Fetching latest version from Stowline...\n"
              "  → Remote: 1.3.0+2 (beta)\n"
              "  → Local:  1.2.3+45\n"
              "  ✓ Synced: 1.2.3+45 → 1.3.0+3\n");
    // Only the version line is rewritten; the name line stays as it was.
    EXPECT_EQ(project.read("pubspec.yaml"), "name: myapp\nversion: 1.3.0+3\n");
    EXPECT_TRUE(
        result.err.starts_with("[verbose] bundle_id: com.example.myapp\n"
                               "[verbose] channel: beta\n"
                               "[verbose] GET " +
                               server.url() +
                               "/api/check/com.example.myapp/latest?channel=beta\n"
                               "[verbose] Response status: 200 OK\n"))
        << result.err;
    EXPECT_EQ(result.err.find(kApiKey), std::string::npos);

    // A 404 NOT_FOUND counts as no releases rather than an error. With --bump, the local build
    // number then rises from 3 to 4.
    server.set_latest(Reply::json(404, testing::api_error_body("NOT_FOUND", "none")));
    const RunResult none = run({"sync", "--channel", "alpha", "--bump"});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out,
              "→ Fetching latest version from Stowline...\n"
              "  ⚠ No remote releases found\n"
              "  ✓ Bumped: 1.3.0+3 → 1.3.0+4\n");
    // --channel replaces the configured channel in the request's query.
    EXPECT_EQ(server.requests().back().query_value("channel"), "alpha");
}

TEST_F(StowlineCommands, SyncNoBumpTakesTheRemoteVersionAndRaisesNothing)
{
    configure();
    constexpr const char* kFetching = "→ Fetching latest version from Stowline...\n";
    server.set_latest(Reply::json(
        200, R"({"version": "1.3.0", "build": 2, "versionString": "1.3.0+2", "channel": "beta"})"));
    // With --no-bump, the remote version is copied exactly.
    RunResult result = run({"sync", "--no-bump"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kFetching) +
                              "  → Remote: 1.3.0+2 (beta)\n"
                              "  → Local:  1.2.3+45\n"
                              "  ✓ Synced: 1.2.3+45 → 1.3.0+2\n");
    EXPECT_EQ(project.read("pubspec.yaml"), "name: myapp\nversion: 1.3.0+2\n");

    // -B acts as --no-bump here. With local already equal to remote, nothing is written and the
    // up-to-date line is printed.
    result = run({"sync", "-B"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kFetching) +
                              "  → Remote: 1.3.0+2 (beta)\n"
                              "  → Local:  1.3.0+2\n"
                              "  ✓ Local version is up to date\n");

    // A 404 under --no-bump leaves pubspec.yaml untouched.
    server.set_latest(Reply::json(404, testing::api_error_body("NOT_FOUND", "none")));
    result = run({"sync", "--no-bump"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kFetching) + "  ⚠ No remote releases found\n");
    EXPECT_EQ(project.read("pubspec.yaml"), "name: myapp\nversion: 1.3.0+2\n");

    // Both flags together are refused with status 2 and nothing on standard output. That sets a
    // usage error apart from the status-1 failures.
    result = run({"sync", "--bump", "--no-bump"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
}

TEST_F(StowlineCommands, SyncWithoutAStowlineSectionFails)
{
    // A configuration with no stowline section fails before any heading is printed.
    project.write("trovela.yaml", "project:\n  name: myapp\n");
    const RunResult result = run({"sync"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error: Stowline not configured. Add 'stowline' section to trovela.yaml\n");
}

// Escape sequences in the server's replies would retitle the window or clear the screen.
TEST_F(StowlineCommands, ControlCharactersFromTheServerAreShownReplaced)
{
    configure();
    // This two-byte UTF-8 form is checked on its own, since a search for ESC and BEL bytes would
    // not catch it.
    const std::string c1_csi = "\xc2\x9b";  // U+009B, which the JSON writer leaves raw
    // The channel carries ESC and BEL as JSON escapes. After parsing they become raw control
    // characters, and each is shown as one U+FFFD.
    server.set_latest(Reply::json(200, R"({"version": "1.3.0", "build": 2, "versionString": )"
                                       R"("1.3.0+2", "channel": "beta\u001b]0;pwned\u0007"})"));
    const RunResult synced = run({"sync"});
    EXPECT_NE(synced.out.find("  → Remote: 1.3.0+2 (beta\uFFFD]0;pwned\uFFFD)\n"),
              std::string::npos)
        << synced.out;

    server.set_latest(Reply::json(
        500, testing::api_error_body("E", "\x1b]0;pwned\x07Server\x1b[2Jdown" + c1_csi + "2J")));
    const RunResult refused = run({"--verbose", "sync"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.ends_with(
        "Error: API error: E - \uFFFD]0;pwned\uFFFDServer\uFFFD[2Jdown\uFFFD2J\n"))
        << refused.err;

    // The upload's init-failure line goes through the same replacement.
    server.enqueue(testing::kStandInInit,
                   Reply::json(507, testing::api_error_body("QUOTA", "\x1b[2J\x1b[HStorage full")));
    const RunResult uploaded = run({"--verbose", "upload", "-f", "prod"});
    EXPECT_NE(uploaded.out.find(" - Init failed: QUOTA - \uFFFD[2J\uFFFD[HStorage full\n"),
              std::string::npos)
        << uploaded.out;

    // Finally, no ESC, BEL or C1 byte may survive in either stream of the three runs.
    for (const RunResult* result : {&synced, &refused, &uploaded}) {
        for (const std::string& text : {result->out, result->err}) {
            EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
            EXPECT_EQ(text.find(c1_csi), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace trovela
