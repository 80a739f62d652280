#include "upload/remote_name_collisions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

constexpr const char* kTop =
    "Failed to upload: different local files would get the same remote name";
constexpr const char* kHint =
    "Put {stem} (the local file's name without its extension) into output_naming, so that "
    "each file gets a remote name of its own";

std::optional<std::vector<std::string>> collision_chain(const std::vector<UploadMapping>& mappings)
{
    try {
        check_distinct_remote_names(mappings);
    } catch (const Error& error) {
        return error.chain();
    }
    return std::nullopt;
}

TEST(RemoteNameCollisions, DifferentFilesUnderOneNameAreRefusedTheSameFileTwiceIsNot)
{
    testing::TempDir dir;
    const std::string a = dir.write("out/a.apk", "a").string();
    const std::string b = dir.write("out/b.apk", "b").string();
    const std::string c = dir.write("out/c.apk", "c").string();
    const std::string a_again = (dir.path() / "out/../out/./a.apk").string();

    // Distinct names, and one file found twice (also under another spelling of its path).
    EXPECT_EQ(collision_chain({{a, "x.apk"}, {b, "y.apk"}, {a, "x.apk"}, {a_again, "x.apk"}}),
              std::nullopt);

    // Each group once, in the order of the mappings, each file once; the hint last.
    EXPECT_EQ(collision_chain({{c, "one.apk"},
                               {a, "two.apk"},
                               {b, "one.apk"},
                               {a_again, "two.apk"},
                               {a, "one.apk"},
                               {b, "two.apk"}}),
              (std::vector<std::string>{
                  kTop,
                  c + ", " + b + " and " + a + " would all be uploaded as one.apk",
                  a + " and " + b + " would both be uploaded as two.apk",
                  kHint,
              }));

    // A file that is gone counts by its path.
    EXPECT_EQ(collision_chain({{"gone/a.apk", "n.apk"}, {"gone/b.apk", "n.apk"}}),
              (std::vector<std::string>{
                  kTop, "gone/a.apk and gone/b.apk would both be uploaded as n.apk", kHint}));
}

}  // namespace
}  // namespace trovela
