/*
 * Checks reading and atomic replacing of files through the file seam. Reads take a byte limit and
 * refuse non-regular files by type without blocking; failures carry the system's reason or a UTF-8
 * message. write_file_atomic keeps the old mode, writes through symbolic links, refuses FIFOs and
 * read-only targets, and leaves the original and no temporary entry when a write fails or a signal
 * arrives. mode_of and entries_of inspect the results.
 */
#include "core/files/file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "core/error.hpp"
#include "core/terminal/interrupt.hpp"
#include "support/capture.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Masks with 07777 to compare permission bits only; a failed stat leaves the zeroed struct and
// yields 0.
mode_t mode_of(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Sorted because directory order is unspecified; the full list shows that no temporary file
// remains.
std::vector<std::string> entries_of(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReadTextFile, ReportsTheSystemErrorOrInvalidUtf8)
{
    const TempDir dir;
    const auto message = [](const fs::path& path) {
        // Every read here passes a size limit, and kSmallFileLimit is far above these test files.
        return testing::failure_message([&] { read_text_file(path, kSmallFileLimit); });
    };
    EXPECT_EQ(message(dir.path() / "missing"), "No such file or directory");
    EXPECT_EQ(message(dir.path()), "Is a directory");
    // The byte 0xE9 standing alone is not valid UTF-8.
    EXPECT_EQ(message(dir.write("latin1.txt", "caf\xe9")), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_text_file(dir.write("ok.txt", "a\r\nb"), kSmallFileLimit), "a\r\nb");
}

TEST(ReadFile, ReadsOnlyRegularFilesWithoutBlocking)
{
    // A FIFO without a writer would block the open, and /dev/zero never ends.
    const TempDir dir;
    const fs::path fifo = dir.path() / "trovela.yaml";
    // Opening a FIFO for reading blocks until a writer appears, so the refusal must come from the
    // file type, not from an attempt to read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto message = [](const fs::path& path) {
        return testing::failure_message([&] { read_file(path, kLargeFileLimit); });
    };
    EXPECT_EQ(message(fifo), "Not a regular file: a named pipe (FIFO)");
    // Character devices are refused too, and /dev/zero would otherwise never reach end of file.
    EXPECT_EQ(message("/dev/zero"), "Not a regular file: a character device");
    EXPECT_EQ(message("/dev/null"), "Not a regular file: a character device");
}

TEST(ReadFile, RefusesAFileOverItsLimit)
{
    const TempDir dir;
    // The limit is shown in plain bytes below 1 KiB, and as 1 KiB and 1 MiB for 1024 and 2^20.
    const struct {
        std::size_t limit;
        std::string shown;
    } cases[] = {{100, "100 bytes"}, {1024, "1 KiB"}, {std::size_t{1} << 20, "1 MiB"}};
    for (const auto& c : cases) {
        const fs::path at_limit = dir.write("at", std::string(c.limit, 'x'));
        // A file exactly at the limit is read in full; one byte more is refused, so the limit is
        // inclusive.
        EXPECT_EQ(read_file(at_limit, c.limit).size(), c.limit);
        const fs::path over = dir.write("over", std::string(c.limit + 1, 'x'));
        EXPECT_EQ(testing::failure_message([&] { read_file(over, c.limit); }),
                  "File is larger than " + c.shown + ", the limit for this kind of file");
    }
}

TEST(WriteFileAtomic, ReplacesContentKeepingModeAndLeavesNoTemporaryFile)
{
    const TempDir dir;
    const fs::path file = dir.write("pubspec.yaml", "version: 1.0.0\n");
    ::chmod(file.c_str(), 0751);
    write_file_atomic(file, "version: 1.0.1\n");
    EXPECT_EQ(dir.read("pubspec.yaml"), "version: 1.0.1\n");
    EXPECT_EQ(mode_of(file), 0751u);
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"pubspec.yaml"});

    write_file_atomic(dir.path() / "secret.yaml", "x", 0600);
    EXPECT_EQ(mode_of(dir.path() / "secret.yaml"), 0600u);
}

TEST(WriteFileAtomic, RefusesAReadOnlyFileOrAPipeAndWritesNothing)
{
    const TempDir dir;
    const fs::path fifo = dir.path() / "cache";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO is refused by type, and it is still a FIFO afterwards rather than replaced by a
    // regular file.
    EXPECT_EQ(testing::failure_message([&] { write_file_atomic(fifo, "x"); }),
              "Not a regular file: a named pipe (FIFO)");
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    // Removed so that the final entry check sees only the file and its link.
    fs::remove(fifo);

    const fs::path file = dir.write("pubspec.yaml", "version: 1.0.0+1\n");
    fs::create_symlink("pubspec.yaml", dir.path() / "link.yaml");
    ::chmod(file.c_str(), 0444);
    // The file and a symbolic link to it give the same refusal, so the mode is taken from the
    // link's target and shown in octal.
    for (const char* name : {"pubspec.yaml", "link.yaml"}) {
        EXPECT_EQ(testing::failure_message(
                      [&] { write_file_atomic(dir.path() / name, "version: 1.0.0+2\n"); }),
                  "The file is read-only (mode 0444); it was left unchanged");
    }
    // Content and mode are unchanged, the link still exists, and no temporary file was left.
    EXPECT_EQ(dir.read("pubspec.yaml"), "version: 1.0.0+1\n");
    EXPECT_EQ(mode_of(file), 0444u);
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"link.yaml", "pubspec.yaml"}));
}

TEST(WriteFileAtomic, ReplacesTheTargetOfASymbolicLink)
{
    const TempDir dir;
    dir.write("real/Cargo.toml", "old");
    // The relative target is resolved against the link's folder.
    fs::create_symlink("real/Cargo.toml", dir.path() / "Cargo.toml");
    write_file_atomic(dir.path() / "Cargo.toml", "new");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "Cargo.toml"));
    // The link itself remains a link; only its target's content changed.
    EXPECT_EQ(dir.read("real/Cargo.toml"), "new");
}

TEST(WriteFileAtomic, FailedWriteLeavesTheOriginalAndNoTemporaryFile)
{
    const TempDir dir;
    const fs::path file = dir.write("Cargo.toml", "original");
    // A file size limit makes the write fail half way, whoever runs the test.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous_limit{};
    ::getrlimit(RLIMIT_FSIZE, &previous_limit);
    rlimit small = previous_limit;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(write_file_atomic(file, std::string(4096, 'x')), Error);
    ::setrlimit(RLIMIT_FSIZE, &previous_limit);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_EQ(dir.read("Cargo.toml"), "original");
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"Cargo.toml"});
}

TEST(WriteFileAtomic, SignalMeanwhileLeavesTheOriginalAndNoTemporaryFile)
{
    const TempDir dir;
    const fs::path file = dir.write("pubspec.yaml", "version: 1.0.0+1\n");
    // In a child of its own, so that the recorded signal stays there. The signal arrives
    // while work is deferred, as it does when it comes during the write.
    testing::PtySession session(
        [&] {
            // Holding the deferral makes the raised SIGTERM only recorded, and write_file_atomic
            // throws Interrupted instead of completing the replacement.
            const interrupt::Deferral deferral;
            ::raise(SIGTERM);
            try {
                write_file_atomic(file, "version: 1.0.1+2\n");
            } catch (const interrupt::Interrupted&) {
                return interrupt::exit_status();
            }
            return 0;
        },
        {});
    // Exit status 128 plus the signal number comes from interrupt::exit_status in the child.
    EXPECT_EQ(session.wait(), 128 + SIGTERM);
    EXPECT_EQ(dir.read("pubspec.yaml"), "version: 1.0.0+1\n");
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"pubspec.yaml"});
}

}  // namespace
}  // namespace trovela
