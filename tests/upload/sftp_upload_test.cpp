// upload_via_sftp against a real OpenSSH server on loopback: what arrives where.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/terminal/interrupt.hpp"
#include "support/capture.hpp"
#include "support/pty_session.hpp"
#include "upload/sftp_fixture.hpp"

namespace trovela {
namespace {

using namespace testing;  // the SFTP fixture and its helpers
namespace fs = std::filesystem;

// Three mappings go through one call: a large file, a path that does not exist, and an empty file.
// The test checks the results, the files on the server and the progress calls.
TEST_F(SftpUpload, SendsEachFileInOrderAndRecordsEveryOutcome)
{
    // 1 MiB plus 123 bytes, so with the 64 KiB window below, the copy takes 16 full windows and
    // then a short one of 123 bytes.
    const std::string content = random_bytes(1024 * 1024 + 123);
    const std::string app = local("build/app-arm64_v8a-release.apk", content);
    // A zero-byte file still has to be created remotely, and it still gets a bar, with total 0.
    const std::string empty = local("build/empty.apk", "");
    SftpSettings config = settings();
    // The base ends in a slash, and the expected link has no doubled slash before the remote name.
    config.download_base_url = "https://dl.example.com/apps/";
    // The second entry names a file that is never created, so it fails on the local side.
    const std::vector<UploadMapping> mappings = {
        {app, "myapp-1.0.0-arm64-v8a.apk"},
        {(files.path() / "build/deleted.apk").string(), "deleted.apk"},
        {empty, "empty.apk"},
    };
    // Records every bar the factory opens: its total, the positions it was given and how it
    // finished.
    ProgressLog progress;
    SftpLimits limits;
    limits.write_window = 64 * 1024;  // many refills of the window for one file

    const auto results = upload_via_sftp(config, mappings, recording(progress), limits);

    // One result per mapping, failures included, in the order the mappings were given.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    EXPECT_EQ(results[0].local_path, app);
    EXPECT_EQ(results[0].remote_path, "myapp-1.0.0-arm64-v8a.apk");
    // The local name spells arm64_v8a and the remote name arm64-v8a; the result is expected with
    // the hyphen.
    EXPECT_EQ(results[0].architecture, "arm64-v8a");
    EXPECT_EQ(results[0].download_url, "https://dl.example.com/apps/myapp-1.0.0-arm64-v8a.apk");
    EXPECT_EQ(results[0].error, std::nullopt);

    // The missing file fails only its own entry; the upload goes on to the third mapping.
    EXPECT_FALSE(results[1].success);
    // Each failure names the file and where it was going, above the reason.
    EXPECT_EQ(results[1].error, "Failed to upload " + mappings[1].local_path +
                                    " to deleted.apk: File not found: No such file or directory");
    // A failed entry carries no link but keeps the remote path it was meant for.
    EXPECT_EQ(results[1].download_url, std::nullopt);
    EXPECT_EQ(results[1].remote_path, "deleted.apk");

    EXPECT_TRUE(results[2].success) << results[2].error.value_or("");
    // The empty file's names hold no architecture, and the result falls back to universal.
    EXPECT_EQ(results[2].architecture, "universal");

    EXPECT_EQ(remote("myapp-1.0.0-arm64-v8a.apk"), content);
    EXPECT_EQ(remote("empty.apk"), "");
    // Only the two successful targets exist on the server.
    EXPECT_EQ(remote_names(), (std::set<std::string>{"myapp-1.0.0-arm64-v8a.apk", "empty.apk"}));
    for (const char* name : {"myapp-1.0.0-arm64-v8a.apk", "empty.apk"}) {
        struct stat info {};
        ASSERT_EQ(::stat((server->root() / name).c_str(), &info), 0);
        // The mask 07777 drops the file-type bits of st_mode; uploads are expected at exactly
        // 0644.
        EXPECT_EQ(info.st_mode & 07777, 0644u) << name;
    }

    // One bar per opened file (none for the missing one), moving forward to the end.
    EXPECT_EQ(progress.totals, (std::vector<std::uint64_t>{content.size(), 0}));
    // Both opened bars are finished with true, the empty one included.
    EXPECT_EQ(progress.finished, (std::vector<bool>{true, true}));
    ASSERT_FALSE(progress.positions[0].empty());
    // Positions never go backwards, and the last one equals the full 1048699 bytes.
    EXPECT_TRUE(std::is_sorted(progress.positions[0].begin(), progress.positions[0].end()));
    EXPECT_EQ(progress.positions[0].back(), content.size());
    // The empty file's bar gets its total and its finish, but no position.
    EXPECT_TRUE(progress.positions[1].empty());
}

// Opening a FIFO for reading blocks until a writer appears, and /dev/zero never reaches end of
// file. Both must therefore be refused by their type, and the last, ordinary file shows the upload
// carries on.
TEST_F(SftpUpload, APipeOrADeviceFailsItsFileWithoutBlocking)
{
    const fs::path fifo = files.path() / "pipe.apk";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string app = local("app.apk", "app");
    const auto results = upload_via_sftp(
        settings(), {{fifo.string(), "pipe.apk"}, {"/dev/zero", "zero.apk"}, {app, "app.apk"}}, {});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].error, "Failed to upload " + fifo.string() +
                                    " to pipe.apk: Not a regular file: a named pipe (FIFO)");
    EXPECT_EQ(results[1].error,
              "Failed to upload /dev/zero to zero.apk: Not a regular file: a character device");
    EXPECT_TRUE(results[2].success) << results[2].error.value_or("");
    // Neither refused entry leaves anything on the server.
    EXPECT_EQ(remote_names(), std::set<std::string>{"app.apk"});
}

// Sends SIGTERM to its own process once the first bytes have arrived.
class SignalOnFirstProgress final : public TransferProgress {
public:
    // Called as bytes are sent, so the signal arrives in the middle of a transfer.
    void set_position(std::uint64_t) override
    {
        // Only the first call sends the signal; later positions do nothing.
        if (!m_sent) {
            m_sent = true;
            ::kill(::getpid(), SIGTERM);
        }
    }
    void finish(bool) override {}

private:
    bool m_sent = false;
};

// Runs twice: once over one connection, and once with split_from at 512 KiB, half of the 1 MiB
// file.
TEST_F(SftpUpload, SignalDuringATransferRemovesTheTemporaryFileFromTheServer)
{
    const std::string app = local("app.apk", random_bytes(1024 * 1024));
    const SftpSettings config = settings();
    // Over one connection, and half each over two.
    for (const std::optional<std::uint64_t> split_from :
         {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(512 * 1024)}) {
        // Labels each failure with the run that produced it.
        SCOPED_TRACE(split_from ? "two connections" : "one connection");
        // In a child of its own, which the signal ends.
        PtySession session(
            [&] {
                SftpLimits limits;
                limits.write_window = 64 * 1024;  // many writes, so the signal comes in between
                // An empty optional keeps the transfer on a single connection.
                limits.split_from = split_from;
                try {
                    // The upload is expected to turn SIGTERM into interrupt::Interrupted, which
                    // this child catches.
                    upload_via_sftp(
                        config, {{app, "app.apk"}},
                        [](std::uint64_t) { return std::make_unique<SignalOnFirstProgress>(); },
                        limits);
                } catch (const interrupt::Interrupted&) {
                    // The test expects 128 + SIGTERM, which is 143 where SIGTERM is 15.
                    return interrupt::exit_status();
                }
                return 0;
            },
            {});
        EXPECT_EQ(session.wait(), 128 + SIGTERM);
        // After the interrupt the server root is empty in both runs: no target, and no partial or
        // temporary file.
        EXPECT_EQ(remote_names(), std::set<std::string>{});
    }
}

// A file's result is heard as soon as that file is done, not when the upload returns: a
// signal during the second file leaves the first one's result known (and the first file
// already at its final name), so that a later run need not send it again.
TEST_F(SftpUpload, EachResultIsHeardAsSoonAsItsFileIsDone)
{
    const std::string first = local("first.apk", "first");
    const std::string second = local("second.apk", random_bytes(1024 * 1024));
    const fs::path heard = files.path() / "heard.txt";
    PtySession session(
        [&] {
            SftpLimits limits;
            limits.write_window = 64 * 1024;
            // Counts the bars opened, one per file, so that only the second file gets the
            // signalling bar.
            int opened = 0;
            const ProgressFactory signal_on_second =
                [&](std::uint64_t) -> std::unique_ptr<TransferProgress> {
                // The first file gets a null bar, which the upload has to accept.
                return ++opened == 2 ? std::make_unique<SignalOnFirstProgress>() : nullptr;
            };
            const UploadResultCallback file_done = [&](const UploadResult& result) {
                // Each line is appended to a file, so it outlives the child that writes it.
                std::ofstream(heard, std::ios::app)
                    << result.remote_path << " " << result.success << " "
                    << fs::exists(server->root() / result.remote_path) << "\n";
            };
            try {
                upload_via_sftp(settings(), {{first, "first.apk"}, {second, "second.apk"}},
                                signal_on_second, limits, file_done);
            } catch (const interrupt::Interrupted&) {
                return interrupt::exit_status();
            }
            return 0;
        },
        {});
    EXPECT_EQ(session.wait(), 128 + SIGTERM);
    // Exactly one line: first.apk succeeded (printed as 1) and was already in place, while the
    // interrupted second file was never reported.
    EXPECT_EQ(read_whole_file(heard), "first.apk 1 1\n");
    // The second file leaves nothing behind, not even a partial copy.
    EXPECT_EQ(remote_names(), std::set<std::string>{"first.apk"});
}

TEST_F(SftpUpload, RemoteFolderFormsDecideWhereFilesLand)
{
    fs::create_directories(server->root() / "uploads");
    fs::create_directories(server->root() / "abs");
    const std::string app = local("app.apk", "payload");
    // An absolute folder inside the server root, with a trailing slash.
    const std::string absolute = (server->root() / "abs").string() + "/";
    const struct {
        std::string remote_dir;
        std::string remote_path;
        fs::path lands_at;
    } cases[] = {
        {".", "a.apk", "a.apk"},
        {"", "b.apk", "b.apk"},
        {"uploads/", "uploads/c.apk", "uploads/c.apk"},
        {"uploads", "uploads/d.apk", "uploads/d.apk"},
        {absolute, absolute + "e.apk", "abs/e.apk"},
    };
    // Gives each case its own name, a.apk to e.apk, so no case reads back another case's file.
    char name = 'a';
    for (const auto& test : cases) {
        SftpSettings config = settings();
        config.remote_dir = test.remote_dir;
        // The base has no trailing slash here, and the expected links show that one is added.
        config.download_base_url = "https://dl.example.com";
        const std::string remote_name = std::string(1, name++) + ".apk";
        const auto results = upload_via_sftp(config, {{app, remote_name}}, {});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].success) << test.remote_dir << ": " << results[0].error.value_or("");
        // "." and "" give the bare name; a folder with or without a trailing slash gives
        // folder/name; an absolute folder stays absolute.
        EXPECT_EQ(results[0].remote_path, test.remote_path);
        // The link names the file alone, whatever the folder.
        EXPECT_EQ(results[0].download_url, "https://dl.example.com/" + remote_name);
        // remote reads relative to the server root, so the absolute case is checked at abs/e.apk.
        EXPECT_EQ(remote(test.lands_at), "payload") << test.remote_dir;
    }
}

TEST_F(SftpUpload, RootFolderOfAConfinedServer)
{
    // An empty reason means a confined server can run here; otherwise the test is skipped with
    // that reason.
    if (const std::string reason = SshdServer::chroot_unavailable_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    SshdOptions options;
    options.chroot = true;
    start_server(options);
    SftpSettings config = settings();
    config.remote_dir = "/";
    const auto results = upload_via_sftp(config, {{local("app.apk", "rooted"), "app.apk"}}, {});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    // The root folder and the name are joined with a single slash.
    EXPECT_EQ(results[0].remote_path, "/app.apk");
    EXPECT_EQ(remote("app.apk"), "rooted");
}

TEST_F(SftpUpload, ReplacesAnOlderFileAndAFailedFileLeavesItUntouched)
{
    // An older file sits at the target name before the first upload.
    std::ofstream(server->root() / "app.apk") << "old build";
    auto results = upload_via_sftp(settings(), {{local("app.apk", "new build"), "app.apk"}}, {});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    EXPECT_EQ(remote("app.apk"), "new build");

    // A regular file that opens but cannot be read (this process's memory from address 0):
    // the copy fails after the remote file was created.
    ProgressLog progress;
    results = upload_via_sftp(settings(), {{"/proc/self/mem", "app.apk"}}, recording(progress));
    ASSERT_EQ(results.size(), 1u);
    // The bar was opened, so the file was opened, and the bar is finished with false.
    EXPECT_EQ(progress.finished, std::vector<bool>{false});
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].error, "Failed to upload /proc/self/mem to app.apk: Input/output error");
    // The earlier upload survives: the failed copy is never put in its place.
    EXPECT_EQ(remote("app.apk"), "new build");
    // No temporary file from the failed copy remains.
    EXPECT_EQ(remote_names(), std::set<std::string>{"app.apk"});
}

TEST_F(SftpUpload, MissingRemoteFolderFailsEachFileButNotTheUpload)
{
    SftpSettings config = settings();
    config.remote_dir = "no/such/folder";
    config.download_base_url = "https://dl.example.com";
    const std::string app = local("app.apk", "x");
    // The same local file goes up under two names, and each fails on its own; the call returns
    // results instead of throwing.
    const auto results = upload_via_sftp(config, {{app, "a.apk"}, {app, "b.apk"}}, {});
    ASSERT_EQ(results.size(), 2u);
    for (const UploadResult& result : results) {
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.error.value_or("").starts_with("Failed to upload " + app + " to " +
                                                          result.remote_path +
                                                          ": Failed to create remote file: "))
            << result.error.value_or("");
        EXPECT_NE(result.error.value_or("").find("no such file"), std::string::npos);
        // The remote path that could not be opened: the temporary name beside the target.
        EXPECT_NE(
            result.error.value_or("").find("Failed to create remote file: no/such/folder/." +
                                           fs::path(result.remote_path).filename().string() + "."),
            std::string::npos);
        EXPECT_EQ(result.download_url, std::nullopt);
    }
    EXPECT_EQ(results[1].remote_path, "no/such/folder/b.apk");
    // Nothing was created anywhere on the server.
    EXPECT_TRUE(remote_names().empty());
}

TEST_F(SftpUpload, VerboseLinesTellEachStepAndNothingSecret)
{
    SftpSettings config = settings();
    config.verbose = true;
    // The password doubles as the passphrase of the key made below, and the expected output never
    // contains it.
    config.password = "not-a-real-passphrase";
    const std::string key_file =
        testing::make_key_pair(files.path() / "locked", "not-a-real-passphrase");
    server->authorize(key_file);
    config.private_key = (files.path() / "locked").string();
    std::vector<UploadResult> results;
    const std::string err =
        testing::captured_stderr([&] { results = upload_via_sftp(config, {}, {}); });
    const std::string address = "127.0.0.1:" + std::to_string(server->port());
    // The whole stderr is compared, so any extra line, including one printing the passphrase,
    // fails the test.
    EXPECT_EQ(err, "[verbose] Resolving " + address + "...\n" +
                       "[verbose] Resolved to 1 address(es):\n"
                       "[verbose]   - " +
                       address + "\n" + "[verbose] Trying to connect to " + address + "...\n" +
                       "[verbose] Connected to " + address + "\n" +
                       "[verbose] Creating SSH session...\n"
                       "[verbose] Performing SSH handshake...\n"
                       "[verbose] SSH handshake successful\n"
                       "[verbose] Authenticating as user '" +
                       server->user() + "'...\n" +
                       "[verbose] Using key-based authentication with key: " + *config.private_key +
                       "\n" + "[verbose] Authentication successful!\n");
    EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace trovela
