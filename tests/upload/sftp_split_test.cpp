// A large file goes over two connections, half each, into one temporary file; it arrives
// whole or not at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/capture.hpp"
#include "support/proftpd_fixture.hpp"
#include "upload/sftp_fixture.hpp"

namespace trovela {
namespace {

using namespace testing;
using ::testing::HasSubstr;

// 1 MiB, the split threshold and the unit for test file sizes.
constexpr std::size_t kMiB = 1024 * 1024;

// With split_from at 1 MiB, every test file here, 2 MiB or more, goes over two connections unless
// a second one is refused.
SftpLimits split_limits()
{
    SftpLimits limits;
    limits.split_from = kMiB;
    limits.write_window = 64 * 1024;  // many writes, so that a change lands mid-way
    return limits;
}

// Runs `change` once, at the first progress report of the upload.
class ChangingProgress final : public TransferProgress {
public:
    explicit ChangingProgress(std::function<void()> change) : m_change(std::move(change)) {}
    // Ignores the position. std::exchange clears m_change before calling it, so the change runs
    // once, even if it leads to another report.
    void set_position(std::uint64_t) override
    {
        if (m_change) {
            std::exchange(m_change, nullptr)();
        }
    }
    void finish(bool) override {}

private:
    std::function<void()> m_change;
};

TEST_F(SftpUpload, LargeFileArrivesWholeOverTwoConnections)
{
    // Worked example: 3 MiB + 12345 is 48 × 64 KiB + 12345, so the last write is partial.
    const std::string content = random_bytes(3 * kMiB + 12345);
    std::ofstream(server->root() / "app.apk") << "old";
    const std::size_t mark = server->log().size();
    const auto results =
        upload_via_sftp(settings(), {{local("app.apk", content), "app.apk"}}, {}, split_limits());
    ASSERT_TRUE(results.at(0).success) << results[0].error.value_or("");
    // Compared with == so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(remote("app.apk") == content);
    EXPECT_EQ(remote_names(), std::set<std::string>{"app.apk"});
    const std::string log = log_since(*server, mark);
    std::size_t logins = 0;
    // Each connection logs one "Accepted publickey", so two logins show that the file went over
    // two connections.
    for (std::size_t at = log.find("Accepted publickey"); at != std::string::npos;
         at = log.find("Accepted publickey", at + 1)) {
        ++logins;
    }
    EXPECT_EQ(logins, 2u);
}

// At the first progress report the source shrinks to 1 MiB or grows by four bytes. Either way the
// upload must fail and leave nothing on the server.
TEST_F(SftpUpload, FileThatChangesDuringATwoConnectionUploadFails)
{
    const std::string content = random_bytes(4 * kMiB);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"shrinks", [](const fs::path& path) { fs::resize_file(path, kMiB); }},
        {"grows", [](const fs::path& path) { std::ofstream(path, std::ios::app) << "more"; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path path = local("app.apk", content);
        // A fresh ChangingProgress is made per upload, so the change fires once per case.
        const ProgressFactory progress = [&](std::uint64_t) {
            return std::make_unique<ChangingProgress>([&] { test.change(path); });
        };
        const auto results =
            upload_via_sftp(settings(), {{path.string(), "app.apk"}}, progress, split_limits());
        ASSERT_FALSE(results.at(0).success);
        EXPECT_THAT(results[0].error.value_or(""),
                    HasSubstr("The file changed while it was being uploaded"));
        EXPECT_TRUE(remote_names().empty());
    }
}

// A build that writes its artifact beside it and renames it over the old one, while the
// upload runs: both halves must come from the file that was opened, never one from each.
TEST_F(SftpUpload, FileReplacedByRenameDuringATwoConnectionUploadIsNotMixed)
{
    const std::string old_content = random_bytes(4 * kMiB);
    std::string new_content = old_content;
    // XOR with 0x5a changes every byte, so any half read from the new file would differ from the
    // old content.
    for (char& byte : new_content) {
        byte = static_cast<char>(byte ^ 0x5a);
    }
    const fs::path path = local("app.apk", old_content);
    const fs::path next = local("next.apk", new_content);
    const ProgressFactory progress = [&](std::uint64_t) {
        // The rename runs when the progress object is requested. The expected old content requires
        // both halves to come from the file opened before that.
        fs::rename(next, path);
        return std::make_unique<ChangingProgress>(nullptr);
    };
    const auto results =
        upload_via_sftp(settings(), {{path.string(), "app.apk"}}, progress, split_limits());
    ASSERT_TRUE(results.at(0).success) << results[0].error.value_or("");
    EXPECT_TRUE(remote("app.apk") == old_content);
}

// A server that takes one connection per user: the file goes whole over the first.
TEST(SftpSplit, SecondConnectionRefusedLeavesTheFirstToSendTheFileWhole)
{
    TROVELA_SKIP_WITHOUT_PROFTPD();
    TestHome home;
    TempDir files;
    ProftpdOptions options;
    // ProFTPD then refuses a second login by the same user, so the second connection fails.
    options.extra_config = "MaxClientsPerUser 1\n";
    ProftpdServer server(options);
    server.authorize(make_key_pair(home.path() / ".ssh" / "id_ed25519"));
    home.write_known_hosts(server.known_hosts_line());
    SftpSettings config =
        loopback_settings(server.port(), server.user(), home.path() / ".ssh" / "id_ed25519");
    config.verbose = true;

    const std::string content = random_bytes(2 * kMiB);
    std::vector<UploadResult> results;
    const std::string err = captured_stderr([&] {
        results = upload_via_sftp(config, {{files.write("app.apk", content).string(), "app.apk"}},
                                  {}, split_limits());
    });
    ASSERT_TRUE(results.at(0).success) << results[0].error.value_or("");
    EXPECT_TRUE(read_whole_file(server.root() / "app.apk") == content);
    // Both halves of the verbose message are checked, leaving the refusal reason in between free.
    EXPECT_THAT(err, HasSubstr("[verbose] A second connection could not be made ("));
    EXPECT_THAT(err, HasSubstr("); one connection sends each file whole\n"));
}

}  // namespace
}  // namespace trovela
