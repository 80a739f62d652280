// Reading and replacing files through the file seam with nothing but portable calls, so that
// the same cases check the Windows side when the tests run under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/files/file.hpp"
#include "core/files/glob.hpp"
#include "core/process/platform.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::TempDir;

size_t entries_in(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(FileEverywhere, UnicodeNamesGivenAsTextReachTheDiskUnchanged)
{
    // The name the file system shows is the text given, whatever the platform's narrow
    // encoding: UTF-16 on Windows comes from the UTF-8 text.
    const TempDir dir;
    const std::string folder = (dir.path() / "Café ü").string();
    fs::create_directories(path_from_utf8(folder));
    write_file_atomic(path_from_utf8(folder + "/été-½.txt"), "x");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_from_utf8(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    EXPECT_EQ(names, std::vector<std::string>{"été-½.txt"});
    EXPECT_EQ(read_text_file(path_from_utf8(folder + "/été-½.txt"), 10), "x");
    EXPECT_EQ(path_from_utf8("a/été.zip").filename().string(), "été.zip");
}

TEST(FileEverywhere, ReplacesAndCreatesFilesLeavingNoTemporaryFile)
{
    const TempDir dir;
    const fs::path file = dir.write("notes.txt", "old\r\ntext\n");
    write_file_atomic(file, "new\ntext\r\n");
    EXPECT_EQ(read_file(file, kSmallFileLimit), "new\ntext\r\n");
    write_file_atomic(dir.path() / "fresh.txt", "");
    EXPECT_EQ(read_file(dir.path() / "fresh.txt", kSmallFileLimit), "");
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

// Readers at their own offsets share one descriptor with whoever reads or writes at its
// position.
TEST(FileEverywhere, ReadsAtAnOffsetWithoutMovingThePosition)
{
    const TempDir dir;
    const Fd file = open_without_blocking(dir.write("digits.txt", "0123456789"));
    ASSERT_TRUE(file);
    std::string buffer(4, '\0');
    ASSERT_EQ(read_some_at(file.get(), buffer.data(), 4, 6), 4);
    EXPECT_EQ(buffer, "6789");
    ASSERT_EQ(read_some_at(file.get(), buffer.data(), 4, 10), 0);
    ASSERT_EQ(read_some(file.get(), buffer.data(), 4), 4);
    EXPECT_EQ(buffer, "0123");
}

TEST(FileEverywhere, RefusesWhatCannotBeReadOrReplaced)
{
    const TempDir dir;
    fs::create_directories(dir.path() / "folder");
    EXPECT_THROW(read_file(dir.path() / "missing.txt", kSmallFileLimit), Error);
    EXPECT_EQ(unreadable_file_reason(dir.path() / "missing.txt"), "No such file or directory");
    EXPECT_EQ(unreadable_file_reason(dir.path() / "folder"), "Is a directory");
    EXPECT_THROW(write_file_atomic(dir.path() / "folder", "x"), Error);
    EXPECT_THROW(write_file_atomic(dir.path() / "no/such/folder.txt", "x"), Error);

    const fs::path locked = dir.write("locked.txt", "keep");
    fs::permissions(locked,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW(write_file_atomic(locked, "changed"), Error);
    EXPECT_EQ(read_file(locked, kSmallFileLimit), "keep");
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(entries_in(dir.path()), 2u);
    EXPECT_TRUE(path_exists(locked));
    EXPECT_FALSE(path_exists(dir.path() / "missing.txt"));
}

// Deeper than MAX_PATH (260 characters) on Windows, where the file seam uses the long form.
TEST(FileEverywhere, ReadsAndReplacesFilesBelowAVeryLongPath)
{
    const TempDir dir;
    fs::path folder = dir.path();
    for (int level = 0; level < 6; ++level) {
        folder /= std::string(60, static_cast<char>('a' + level));
    }
    fs::create_directories(folder);
    const fs::path file = folder / "version.txt";
    ASSERT_GT(file.native().size(), 300u);
    write_file_atomic(file, "1.0.0");
    write_file_atomic(file, "1.0.1");
    EXPECT_EQ(read_file(file, kSmallFileLimit), "1.0.1");
    EXPECT_TRUE(path_exists(file));
}

// Patterns with forward slashes find files under native paths, and report them in the
// native form.
TEST(FileEverywhere, GlobPatternsFindFilesWithTheNativeSeparator)
{
    const TempDir dir;
    dir.write("build/app/outputs/app-prod-1.apk", "x");
    dir.write("build/app/outputs/app-dev-1.apk", "x");
    const testing::ScopedChdir inside(dir.path());
    const auto items = expand_glob("build/app/*/app-prod-*.apk");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].is_match()) << items[0].error;
    EXPECT_EQ(items[0].path, kHostPlatform == Platform::windows
                                 ? "build\\app\\outputs\\app-prod-1.apk"
                                 : "build/app/outputs/app-prod-1.apk");
}

}  // namespace
}  // namespace trovela
