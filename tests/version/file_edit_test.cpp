// Writing the files of one bump: all of them or none.
#include "version/file_edit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::TempDir;

// The names in `folder` and below, so that a temporary file left behind shows.
std::vector<std::string> entries_below(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WritePlannedEdits, AFileThatCannotBeWrittenLeavesEveryFileAsItWas)
{
    // Both fail for root too: a file without any write permission is refused by mode, and a
    // folder is never replaced by a file.
    struct Case {
        std::string what;
        void (*spoil)(const TempDir& dir);  // makes the last file unwritable
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a read-only file",
         [](const TempDir& dir) {
             dir.write("c/Cargo.lock", "old c");
             fs::permissions(dir.path() / "c/Cargo.lock", fs::perms::owner_read |
                                                              fs::perms::group_read |
                                                              fs::perms::others_read);
         },
         "Failed to write c/Cargo.lock | " + testing::read_only_refusal(0444)},
        {"a folder in place of the file",
         [](const TempDir& dir) { fs::create_directories(dir.path() / "c/Cargo.lock"); },
         "Failed to write c/Cargo.lock | Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir;
        dir.write("a/Cargo.toml", "old a");
        dir.write("b/Cargo.toml", "old b");
        c.spoil(dir);
        const std::vector<std::string> before = entries_below(dir.path());
        std::vector<PlannedEdit> edits;
        for (const char* path : {"a/Cargo.toml", "b/Cargo.toml", "c/Cargo.lock"}) {
            edits.push_back(
                {(dir.path() / path).string(), "new", "Failed to write " + std::string(path)});
        }

        const auto [output, error] = testing::captured_outcome([&] { write_planned_edits(edits); });
        EXPECT_EQ(output, "");
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(dir.read("a/Cargo.toml"), "old a");
        EXPECT_EQ(dir.read("b/Cargo.toml"), "old b");
        EXPECT_EQ(entries_below(dir.path()), before);
    }
}

}  // namespace
}  // namespace trovela
