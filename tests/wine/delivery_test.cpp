// Delivery by trovela.exe under Wine: artifacts found with Windows paths, sent over SFTP to
// the real OpenSSH server, and released to the release-server and webhook stand-ins, all
// running natively on 127.0.0.1.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/git_repo.hpp"
#include "support/refusing_port.hpp"
#include "support/sshd_fixture.hpp"
#include "support/stowline_stand_in.hpp"
#include "support/webhook_sink.hpp"
#include "wine/wine_project.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunResult;
using testing::WineProject;

// libssh2 on Windows CNG has neither Ed25519 nor Curve25519: an RSA host and user key, with
// OpenSSH's default (SHA-2) signatures.
testing::SshdOptions sshd_for_windows()
{
    testing::SshdOptions options;
    options.key_type = "rsa";
    return options;
}

// The line of the client's first key exchange message that sshd logged for `kind` ("KEX
// algorithms", "host key algorithms"); empty when there is none.
std::string client_offer(const std::string& log, const std::string& kind)
{
    const std::size_t proposal = log.find("peer client KEXINIT proposal");
    const std::size_t start = log.find("debug2: " + kind + ": ", proposal);
    if (proposal == std::string::npos || start == std::string::npos) {
        return {};
    }
    return log.substr(start, log.find('\n', start) - start);
}

// The prefix's known_hosts, put back as it was when the test ends.
class KnownHostsFile {
public:
    explicit KnownHostsFile(const std::string& content)
        : m_path(testing::wine_user_profile() / ".ssh" / "known_hosts")
    {
        fs::create_directories(m_path.parent_path());
        std::ofstream(m_path, std::ios::binary) << content;
    }
    KnownHostsFile(const KnownHostsFile&) = delete;
    KnownHostsFile& operator=(const KnownHostsFile&) = delete;
    ~KnownHostsFile() { fs::remove(m_path); }

private:
    fs::path m_path;
};

TEST(WineDelivery, SendsTheArtifactsOverSftpFoundWithWindowsPaths)
{
    TROVELA_SKIP_WITHOUT_WINE();
    TROVELA_SKIP_WITHOUT_SSHD();
    WineProject project;
    testing::SshdServer server(sshd_for_windows());
    const fs::path key = server.admit_new_key(project.scratch() / "keys");
    fs::create_directories(server.root() / "uploads");
    const KnownHostsFile known_hosts(server.known_hosts_line());
    project.write("pubspec.yaml", "name: myapp\nversion: 1.2.3+45\n");
    project.write("build/app/outputs/flutter-apk/app-arm64-v8a-prod-release.apk", "arm64 build");
    project.write("build/app/outputs/flutter-apk/app-dev-release.apk", "other flavor");
    project.write(
        "trovela.yaml",
        fmt::format("project:\n  name: myapp\n  download_base_url: https://dl.example.com/\n"
                    "flavors:\n  prod:\n    build_commands: [echo]\n"
                    "    output_paths: [\"build/app/outputs/flutter-apk/app-*-{{flavor}}-*.apk\"]\n"
                    "upload:\n  host: 127.0.0.1\n  port: {}\n  username: {}\n"
                    "  private_key: '{}'\n  remote_dir: uploads/\n",
                    server.port(), server.user(), key.string()));

    const RunResult result = project.run({"-v", "upload", "-f", "prod"});
    // What libssh2 on CNG has of OpenSSH's defaults, the RSA host key first as known_hosts
    // records it; no SHA-1 anywhere.
    const std::string log = server.log();
    EXPECT_THAT(client_offer(log, "host key algorithms"),
                HasSubstr("algorithms: rsa-sha2-512,rsa-sha2-256,ecdsa-sha2-nistp256"))
        << log;
    EXPECT_THAT(client_offer(log, "KEX algorithms"), HasSubstr(",ecdh-sha2-nistp256,")) << log;
    for (const char* kind : {"KEX algorithms", "host key algorithms", "MACs ctos"}) {
        EXPECT_THAT(client_offer(log, kind), Not(HasSubstr("sha1"))) << log;
    }
    if (result.status != 0 &&
        result.err.find("Unable to exchange encryption keys") != std::string::npos) {
        // libssh2's key exchange on CNG needs the system's ECDH secret agreement or its
        // Diffie-Hellman, and Wine 8's CNG has neither (BCryptSecretAgreement is a stub there):
        // a later Wine or Windows itself logs in.
        GTEST_SKIP() << "this Wine's CNG cannot complete libssh2's key exchange";
    }
    ASSERT_EQ(result.status, 0) << result.out << result.err << server.log();
    EXPECT_EQ(result.out,
              "→ Uploading via SFTP...\n"
              "  ✓ arm64-v8a → https://dl.example.com/myapp-1.2.3+45-arm64-v8a-prod.apk\n");
    EXPECT_THAT(result.err,
                HasSubstr("build\\app\\outputs\\flutter-apk\\app-arm64-v8a-prod-release.apk"));
    EXPECT_EQ(testing::read_whole_file(server.root() / "uploads/myapp-1.2.3+45-arm64-v8a-prod.apk"),
              "arm64 build");
    EXPECT_FALSE(fs::exists(server.root() / "uploads/myapp-1.2.3+45-universal-dev.apk"));
}

// The connection is Winsock's: a port where nothing listens is refused at once.
TEST(WineDelivery, ARefusedConnectionIsTheSystemsPlainError)
{
    TROVELA_SKIP_WITHOUT_WINE();
    WineProject project;
    const testing::RefusingPort refusing;
    project.write("pubspec.yaml", "name: myapp\nversion: 1.0.0+1\n");
    project.write("out/app-prod.apk", "x");
    project.write(
        "trovela.yaml",
        fmt::format("project:\n  name: myapp\nflavors:\n  prod:\n    build_commands: [echo]\n"
                    "    output_paths: [\"out/*-{{flavor}}.apk\"]\n"
                    "upload:\n  host: 127.0.0.1\n  port: {}\n  username: deploy\n"
                    "  password: secret\n  remote_dir: uploads/\n",
                    refusing.port()));
    const RunResult windows = project.run({"upload", "-f", "prod"});
    const RunResult native = project.run_native({"upload", "-f", "prod"});
    EXPECT_EQ(windows.status, 1);
    EXPECT_THAT(windows.err, HasSubstr("Connection refused"));
    EXPECT_EQ(windows.out, native.out);
    EXPECT_EQ(windows.err, native.err);
}

TEST(WineDelivery, TheRunPipelineReleasesToTheServerAndAnnouncesIt)
{
    TROVELA_SKIP_WITHOUT_WINE();
    WineProject project;
    testing::StowlineStandIn server;
    testing::WebhookSink sink;
    project.write("pubspec.yaml", "name: weather\nversion: 1.4.2+17\n");
    testing::init_repository(project.path());
    testing::commit_everything(project.path(), "Start the app");
    project.write(
        "trovela.yaml",
        fmt::format("project:\n  name: WeatherNow\n  bundle_id: com.example.weather\n"
                    "flavors:\n  prod:\n    display_name: Production\n"
                    "    build_commands:\n"
                    "      - 'mkdir out & copy pubspec.yaml out\\app-x86_64-prod-release.apk'\n"
                    "    output_paths: [\"out/app-*-{{flavor}}-release.apk\"]\n"
                    "stowline:\n  api_url: {}\n  api_key: k3y-S3CRET\n"
                    "discord:\n  webhooks: [\"{}\"]\n  include_commits: true\n",
                    server.url(), sink.url("team")));

    const RunResult result = project.run({"-v", "prod"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // The artifact was found with the native separator.
    EXPECT_THAT(result.err, HasSubstr("out\\app-x86_64-prod-release.apk"));
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("S3CRET")));
    EXPECT_THAT(result.out + result.err, Not(HasSubstr(std::string(testing::kWebhookToken))));
    EXPECT_THAT(result.out, HasSubstr("✓ 1.4.2+17 → 1.4.2+18"));
    ASSERT_EQ(server.stored_files().size(), 1u);
    EXPECT_EQ(server.stored_files()[0].bytes, "name: weather\nversion: 1.4.2+18\n");
    ASSERT_EQ(sink.requests().size(), 1u);
    std::string message = sink.requests()[0].body;
    for (const auto& part : sink.requests()[0].parts) {
        message += part.content;
    }
    EXPECT_THAT(message, HasSubstr("\"value\":\"1.4.2+18\""));
    EXPECT_THAT(message, HasSubstr("Download (x86_64)"));
}

}  // namespace
}  // namespace trovela
