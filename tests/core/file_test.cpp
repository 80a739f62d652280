/*
 * Checks that read_text_file reports the system's reason or a UTF-8 failure, and that
 * write_file_atomic replaces a file as a whole. A replacement keeps the old mode, writes through
 * symbolic links, and leaves the original and no stray entries behind when a write fails or a
 * signal arrives. mode_of and entries_of inspect the result.
 */
#include "core/file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "core/error.hpp"
#include "core/interrupt.hpp"
#include "support/capture.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Masks with 07777 so that only permission, setuid, setgid and sticky bits are compared, not the
// file-type bits; a failed stat leaves the zeroed struct and yields 0.
mode_t mode_of(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Sorted because directory_iterator order is unspecified; comparing the whole list proves that no
// temporary file is left.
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
        return testing::failure_message([&] { read_text_file(path); });
    };
    EXPECT_EQ(message(dir.path() / "missing"), "No such file or directory");
    EXPECT_EQ(message(dir.path()), "Is a directory");
    // The single byte 0xE9 with no continuation bytes is not valid UTF-8.
    EXPECT_EQ(message(dir.write("latin1.txt", "caf\xe9")), "stream did not contain valid UTF-8");
    // CR LF comes back untouched: there is no newline translation.
    EXPECT_EQ(read_text_file(dir.write("ok.txt", "a\r\nb")), "a\r\nb");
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

    // A new file gets the mode given as the third argument.
    write_file_atomic(dir.path() / "secret.yaml", "x", 0600);
    EXPECT_EQ(mode_of(dir.path() / "secret.yaml"), 0600u);
}

TEST(WriteFileAtomic, ReplacesTheTargetOfASymbolicLink)
{
    const TempDir dir;
    dir.write("real/Cargo.toml", "old");
    // The link target is relative, so it is resolved against the link's folder.
    fs::create_symlink("real/Cargo.toml", dir.path() / "Cargo.toml");
    write_file_atomic(dir.path() / "Cargo.toml", "new");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "Cargo.toml"));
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
    // 1024 bytes is below the 4096 written, so the write stops part way.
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
            // While the deferral is held, the raised SIGTERM is recorded rather than acted on, and
            // write_file_atomic then throws Interrupted instead of finishing.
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
    // 128 plus the signal number is the exit status reported for the recorded signal.
    EXPECT_EQ(session.wait(), 128 + SIGTERM);
    EXPECT_EQ(dir.read("pubspec.yaml"), "version: 1.0.0+1\n");
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"pubspec.yaml"});
}

}  // namespace
}  // namespace trovela
