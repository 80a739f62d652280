// `trovela upload` as a user runs it, against a real OpenSSH server on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/e2e_project.hpp"
#include "support/sshd_fixture.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::RunResult;
using testing::SshdServer;

// Version 1.2.3+45 is what appears in every remote name.
constexpr const char* kPubspec = "name: myapp\nversion: 1.2.3+45\n";

class UploadCommand : public ::testing::Test {
protected:
    // The skip must come first, since every later step needs a running sshd. Each test gets its
    // own server. admit_new_key returns the key file's path, which the refused-login test deletes.
    void SetUp() override
    {
        TROVELA_SKIP_WITHOUT_SSHD();
        server = std::make_unique<SshdServer>();
        key = server->admit_new_key(project.home());
        fs::create_directories(server->root() / "uploads");
        project.write("pubspec.yaml", kPubspec);
        project.write("build/app-arm64-v8a-prod-release.apk", "arm64 build");
        project.write("build/app-prod-release.aab", "bundle");
        project.write("build/app-1.2.2-prod-release.apk", "old version");
        project.write("build/app-dev-release.apk", "other flavor");
    }

    // The configuration with `upload_extra` added to the upload section and `rest` after it.
    void configure(const std::string& upload_extra = "", const std::string& rest = "",
                   const std::string& project_extra = "") const
    {
        // project_extra lands inside the project section and upload_extra inside the upload
        // section. rest adds top-level sections after them, and the port comes from the running
        // server.
        project.write("trovela.yaml",
                      "project:\n  name: myapp\n" + project_extra +
                          "flavors:\n  prod:\n    build_commands: [echo]\n"
                          "    output_paths: [\"build/*-{flavor}-*\"]\n"
                          "upload:\n  host: 127.0.0.1\n  port: " +
                          std::to_string(server->port()) + "\n  username: " + server->user() +
                          "\n  private_key: ~/.ssh/id_ed25519\n  remote_dir: uploads/\n" +
                          upload_extra + rest);
    }

    // "upload" is inserted first and the global options in front of it. For example, {"-f","prod"}
    // with {"--verbose"} becomes --verbose upload -f prod.
    RunResult upload(std::vector<std::string> args, std::vector<std::string> global = {}) const
    {
        args.insert(args.begin(), "upload");
        args.insert(args.begin(), global.begin(), global.end());
        return project.run(args);
    }

    // Reads what actually arrived under the server's root folder.
    [[nodiscard]] std::string remote(const fs::path& relative) const
    {
        return testing::read_whole_file(server->root() / relative);
    }

    testing::E2eProject project;
    std::unique_ptr<SshdServer> server;
    fs::path key;
};

TEST_F(UploadCommand, SendsTheFlavorsArtifactsOfThisVersionAndPrintsALinePerFile)
{
    // With download_base_url set, each result line shows the base URL joined with the remote name
    // instead of the remote path.
    configure("", "", "  download_base_url: https://dl.example.com/myapp/\n");
    const RunResult result = upload({"-f", "prod"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The bundle is reported as universal, yet its remote name uses "bundle" and keeps .apk before
    // .aab.
    EXPECT_EQ(result.out,
              "→ Uploading via SFTP...\n"
              "  ✓ arm64-v8a → https://dl.example.com/myapp/myapp-1.2.3+45-arm64-v8a-prod.apk\n"
              "  ✓ universal → https://dl.example.com/myapp/myapp-1.2.3+45-bundle-prod.apk.aab\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(remote("uploads/myapp-1.2.3+45-arm64-v8a-prod.apk"), "arm64 build");
    EXPECT_EQ(remote("uploads/myapp-1.2.3+45-bundle-prod.apk.aab"), "bundle");
}

TEST_F(UploadCommand, VerboseShowsEveryStepOnStandardErrorAndNoSecret)
{
    // A password is configured, but the key is used. The check below shows the password only as
    // "password set: true".
    configure("  password: hunter2-not-shown\n");
    // The key is not protected: libssh2 ignores a pass phrase for a plain key.
    const RunResult result = upload({"-f", "prod"}, {"--verbose"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Standard output holds the progress and result lines only, never the JSON.
    EXPECT_EQ(result.out,
              "→ Uploading via SFTP...\n"
              "  ✓ arm64-v8a → uploads/myapp-1.2.3+45-arm64-v8a-prod.apk\n"
              "  ✓ universal → uploads/myapp-1.2.3+45-bundle-prod.apk.aab\n");
    const std::string port = std::to_string(server->port());
    const std::string expected_start =
        "[verbose] Found 2 files to upload:\n"
        "[verbose]   - build/app-arm64-v8a-prod-release.apk\n"
        "[verbose]   - build/app-prod-release.aab\n"
        "[verbose] Upload mappings:\n"
        "[verbose]   build/app-arm64-v8a-prod-release.apk -> myapp-1.2.3+45-arm64-v8a-prod.apk\n"
        "[verbose]   build/app-prod-release.aab -> myapp-1.2.3+45-bundle-prod.apk.aab\n"
        "[verbose] SFTP config:\n"
        "[verbose]   host: 127.0.0.1\n"
        "[verbose]   port: " +
        port + "\n[verbose]   username: " + server->user() +
        "\n"
        "[verbose]   remote_dir: uploads/\n"
        "[verbose]   password set: true\n"
        "[verbose]   private_key: Some(\"~/.ssh/id_ed25519\")\n"
        "[verbose] Resolving 127.0.0.1:" +
        port + "...\n";
    EXPECT_TRUE(result.err.starts_with(expected_start)) << result.err;
    const std::string expected_end =
        "[verbose] Authentication successful!\n"
        "[verbose] Results: "
        R"([{"local_path":"build/app-arm64-v8a-prod-release.apk",)"
        R"("remote_path":"uploads/myapp-1.2.3+45-arm64-v8a-prod.apk","download_url":null,)"
        R"("architecture":"arm64-v8a","success":true,"error":null},)"
        R"({"local_path":"build/app-prod-release.aab",)"
        R"("remote_path":"uploads/myapp-1.2.3+45-bundle-prod.apk.aab","download_url":null,)"
        R"("architecture":"universal","success":true,"error":null}])"
        "\n";
    // download_url is null because no base URL is configured in this test.
    EXPECT_TRUE(result.err.ends_with(expected_end)) << result.err;
    EXPECT_EQ(result.err.find("hunter2"), std::string::npos);
}

TEST_F(UploadCommand, DrawsABarPerFileOnATerminal)
{
    configure();
    testing::PtySession session({"upload", "-f", "prod"}, project.pty_options());
    EXPECT_EQ(session.wait(), 0) << session.output();
    const std::string screen = session.screen();
    // The bars show the full 11-byte and 6-byte sizes of the two artifacts.
    EXPECT_NE(screen.find("[########################################] 11 B/11 B"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("[########################################] 6 B/6 B"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("✓ universal → uploads/myapp-1.2.3+45-bundle-prod.apk.aab"),
              std::string::npos)
        << screen;
}

TEST_F(UploadCommand, AFailedFileFailsTheCommandAfterEveryFileWasTried)
{
    configure();
    // A folder matches the pattern too; it cannot be read as a file.
    fs::create_directories(project.path() / "build/x86-prod-folder");
    const RunResult result = upload({"-f", "prod"}, {"--verbose"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "→ Uploading via SFTP...\n"
              "  ✓ arm64-v8a → uploads/myapp-1.2.3+45-arm64-v8a-prod.apk\n"
              "  ✓ universal → uploads/myapp-1.2.3+45-bundle-prod.apk.aab\n"
              "  ✗ x86 - Failed to upload build/x86-prod-folder to "
              "uploads/myapp-1.2.3+45-x86-prod.apk: Is a directory\n");
    // The results are still printed before the command fails.
    EXPECT_TRUE(result.err.ends_with(R"("architecture":"x86","success":false,)"
                                     R"("error":"Failed to upload build/x86-prod-folder to )"
                                     R"(uploads/myapp-1.2.3+45-x86-prod.apk: Is a directory"}])"
                                     "\nError: Failed to upload 1 of 3 artifacts\n"))
        << result.err;
    EXPECT_EQ(remote("uploads/myapp-1.2.3+45-arm64-v8a-prod.apk"), "arm64 build");
    EXPECT_FALSE(fs::exists(server->root() / "uploads/myapp-1.2.3+45-x86-prod.apk"));
}

TEST_F(UploadCommand, FilesSharingARemoteNameAreRefusedBeforeAnythingIsSent)
{
    // Two builds whose names carry no ABI: both would become the universal APK.
    project.write("build/app-prod-release.apk", "phone");
    project.write("build/wear-prod-release.apk", "watch");
    // The second pattern finds build/app-prod-release.apk again: one file, not a clash.
    const auto configure_naming = [&](const std::string& naming) {
        configure("", "", "  output_naming: \"" + naming + "\"\n");
        std::string config = project.read("trovela.yaml");
        const std::string patterns = "[\"build/*-{flavor}-*\"]";
        config.replace(config.find(patterns), patterns.size(),
                       "[\"build/*-{flavor}-release.apk\", \"build/app-{flavor}-release.apk\"]");
        project.write("trovela.yaml", config);
    };
    configure_naming("{name}-{version}-{arch}-{flavor}.apk");
    const RunResult refused = upload({"-f", "prod"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "→ Uploading via SFTP...\n");
    EXPECT_EQ(refused.err,
              "Error: Failed to upload: different local files would get the same remote name\n"
              "\n"
              "Caused by:\n"
              "    0: build/app-prod-release.apk and build/wear-prod-release.apk would both be "
              "uploaded as myapp-1.2.3+45-universal-prod.apk\n"
              "    1: Put {stem} (the local file's name without its extension) into "
              "output_naming, so that each file gets a remote name of its own\n");
    // The clash is found before connecting, so the upload folder stays empty.
    EXPECT_TRUE(fs::is_empty(server->root() / "uploads"));

    // The way out that the hint names.
    configure_naming("{name}-{semver}-{stem}.apk");
    const RunResult named = upload({"-f", "prod"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(remote("uploads/myapp-1.2.3-app-prod-release.apk"), "phone");
    EXPECT_EQ(remote("uploads/myapp-1.2.3-wear-prod-release.apk"), "watch");
    EXPECT_EQ(remote("uploads/myapp-1.2.3-app-arm64-v8a-prod-release.apk"), "arm64 build");
}

TEST_F(UploadCommand, ErrorsEndTheCommandBeforeAnythingIsSent)
{
    const std::string stowline = "stowline:\n  api_url: https://stowline.example\n";
    // An empty error means only the "Invalid glob pattern" prefix is compared, not the text after
    // it.
    const struct {
        const char* name;
        std::string config;  // whole file; empty means the standard configuration
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {"unknown flavor", "", {"-f", "beta"}, "Error: Flavor 'beta' not found in config\n"},
        {"nothing matches",
         "project: {name: myapp}\nflavors:\n  prod:\n    build_commands: []\n    output_paths: "
         "[\"none/*.apk\"]\n",
         {"-f", "prod"},
         "Error: No files found matching the configured patterns\n"},
        {"invalid pattern",
         "project: {name: myapp}\nflavors:\n  prod:\n    build_commands: []\n    output_paths: "
         "[\"build/[ab\"]\n",
         {"-f", "prod"},
         ""},
        {"no upload method",
         "project: {name: myapp}\nflavors:\n  prod:\n    build_commands: []\n    output_paths: "
         "[\"build/*\"]\n",
         {"-f", "prod"},
         "Error: No upload configuration found (neither Stowline nor SFTP configured)\n"},
        {"sftp forced without an upload section",
         "project: {name: myapp}\nflavors:\n  prod:\n    build_commands: []\n    output_paths: "
         "[\"build/*\"]\n" +
             stowline,
         {"-f", "prod", "--sftp"},
         "Error: No upload configuration found (neither Stowline nor SFTP configured)\n"},
    };
    // SCOPED_TRACE labels any failure with the case name, since all cases share one test.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.config.empty()) {
            configure();
        } else {
            project.write("trovela.yaml", test.config);
        }
        const RunResult result = upload(test.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        if (test.error.empty()) {
            EXPECT_TRUE(result.err.starts_with("Error: Invalid glob pattern: ")) << result.err;
        } else {
            EXPECT_EQ(result.err, test.error);
        }
    }
    // None of the cases may have sent a file.
    EXPECT_TRUE(fs::is_empty(server->root() / "uploads"));
}

TEST_F(UploadCommand, ForcedSftpSkipsTheReleaseServer)
{
    // Both methods are configured. --sftp must choose SFTP, even though a release server with a
    // key is present.
    configure("", "stowline:\n  api_url: https://stowline.example\n  api_key: k\n");
    const RunResult result = upload({"-f", "prod", "--sftp"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("→ Uploading via SFTP...\n")) << result.out;
}

TEST_F(UploadCommand, RefusedLoginFailsTheCommandWithTheChain)
{
    configure();
    // The appended line lands in the upload section, which is the last one.
    project.write("trovela.yaml", project.read("trovela.yaml") + "  password: wrong\n");
    // Removing the key makes key authentication fail. The error chain names the key path, and the
    // configured password text must never appear.
    fs::remove(key);
    const RunResult result = upload({"-f", "prod"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "→ Uploading via SFTP...\n");
    EXPECT_TRUE(result.err.starts_with(
        "Error: Key-based authentication failed with key: ~/.ssh/id_ed25519\n\nCaused by:\n"
        "    Cannot read the key file "))
        << result.err;
    EXPECT_EQ(result.err.find("wrong"), std::string::npos);
}

}  // namespace
}  // namespace trovela
