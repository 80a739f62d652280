/*
 * store_upload_password puts an SFTP password into the upload section of a local YAML file. If the
 * file is missing, it creates one with a header and mode 0600. Otherwise it changes only the
 * password lines and keeps every other byte, the line endings and the file mode. When it cannot
 * edit the text safely, it throws an Error with one cause and leaves the file as it was.
 */
#include "interactive/local_secret.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/error.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::TempDir;

// Returns only the permission bits. stat's result is not checked, so a missing file reads as 0
// from the zeroed struct.
mode_t mode_of(const std::filesystem::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(StoreUploadPassword, CreatesAFileOnlyItsOwnerCanRead)
{
    const TempDir dir;
    // The value holds a quote, ": " and "#", so it is written single-quoted with the inner quote
    // doubled.
    store_upload_password(dir.path() / "trovela.local.yaml", "it's: #1");
    EXPECT_EQ(dir.read("trovela.local.yaml"),
              "# trovela local configuration: secrets and personal settings, kept out of git\n"
              "\n"
              "upload:\n"
              "  password: 'it''s: #1'\n");
    EXPECT_EQ(mode_of(dir.path() / "trovela.local.yaml"), 0600u);
}

TEST(StoreUploadPassword, ChangesOnlyThePasswordLinesOfAnExistingFile)
{
    // Each pair is text before and after. A missing upload section is appended, after adding a
    // newline if the last line lacks one. CRLF files get CRLF lines. The password takes the indent
    // of the section's existing keys and goes first in the section. "upload: ~" becomes a block.
    // An old value is removed whole, including continuation lines and block scalars with blank
    // lines.
    const std::pair<const char*, const char*> cases[] = {
        {"# just a comment\n", "# just a comment\nupload:\n  password: s3cret\n"},
        {"stowline:\n  api_key: k  # keep\n",
         "stowline:\n  api_key: k  # keep\nupload:\n  password: s3cret\n"},
        {"stowline:\n  api_key: k", "stowline:\n  api_key: k\nupload:\n  password: s3cret\n"},
        {"stowline:\r\n  api_key: k\r\n",
         "stowline:\r\n  api_key: k\r\nupload:\r\n  password: s3cret\r\n"},
        {"upload:\n    host: h  # mine\n", "upload:\n    password: s3cret\n    host: h  # mine\n"},
        {"upload:  # later\nstowline: {}\n",
         "upload:  # later\n  password: s3cret\nstowline: {}\n"},
        {"upload: ~\n", "upload:\n  password: s3cret\n"},
        {"upload:\n  password: old\n    continued\n  host: h\n# tail\n",
         "upload:\n  password: s3cret\n  host: h\n# tail\n"},
        {"upload:\n  password: |\n    a\n\n    b\n  port: 1\n",
         "upload:\n  password: s3cret\n  port: 1\n"},
        {"upload:\n  host: h\n  password: ''\n", "upload:\n  host: h\n  password: s3cret\n"},
    };
    const TempDir dir;
    const auto path = dir.path() / "local.yaml";
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        dir.write("local.yaml", before);
        // Set to 0640 before each run to show that an existing file's mode is kept and not reset
        // to 0600.
        std::filesystem::permissions(path, std::filesystem::perms(0640));
        store_upload_password(path, "s3cret");
        EXPECT_EQ(dir.read("local.yaml"), after);
        EXPECT_EQ(mode_of(path), 0640u);
    }
}

TEST(StoreUploadPassword, AFileOfNestedAliasesIsComparedOnce)
{
    const TempDir dir;
    const auto path = dir.path() / "local.yaml";
    std::filesystem::copy_file(std::filesystem::path(TROVELA_SOURCE_DIR) /
                                   "tests/config/fixtures/nested_aliases.local.yaml",
                               path);
    // The fixture is full of nested aliases, and the call still finishes with the password line
    // written.
    store_upload_password(path, "s3cret");
    EXPECT_NE(dir.read("local.yaml").find("  password: s3cret\n"), std::string::npos);

    // A list that holds itself ends the comparison too.
    dir.write("local.yaml", "other: &x [*x]\nupload:\n  password: old\n");
    store_upload_password(path, "s3cret");
    EXPECT_EQ(dir.read("local.yaml"), "other: &x [*x]\nupload:\n  password: s3cret\n");
}

TEST(StoreUploadPassword, LeavesAFileItCannotSafelyChangeAlone)
{
    // Each case pairs the file text with the single expected cause. nullptr accepts any cause
    // text, for input whose parser message is not pinned down. The cases are flow-style sections,
    // a root that is not a mapping, invalid UTF-8 and stray syntax.
    const std::pair<const char*, const char*> cases[] = {
        {"upload: {host: h}\n", "its `upload` section is not written as a block mapping"},
        {"upload: [a]\n", "its `upload` section is not written as a block mapping"},
        {"- a\n", "the file does not hold a YAML mapping"},
        {"{upload: {host: h}}\n", "its `upload` key is not at the start of a line"},
        {"upload:\n  password: a\n   : b\n", nullptr},  // not YAML
        {"\xFF\n", "stream did not contain valid UTF-8"},
        {"upload:\n  password: a\n--- ,\n",
         "unexpected `,` outside any list or mapping at line 3, column 5"},
    };
    const TempDir dir;
    const auto path = dir.path() / "local.yaml";
    for (const auto& [before, reason] : cases) {
        SCOPED_TRACE(before);
        dir.write("local.yaml", before);
        try {
            store_upload_password(path, "s3cret");
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            // The message names the file's full path, and the reason goes only into the cause.
            EXPECT_EQ(error.message(), "Failed to store the SFTP password in " + path.string());
            ASSERT_EQ(error.causes().size(), 1u);
            if (reason != nullptr) {
                EXPECT_EQ(error.causes().front(), reason);
            }
        }
        // After a failure the file must still match byte for byte.
        EXPECT_EQ(dir.read("local.yaml"), before);
    }
}

}  // namespace
}  // namespace trovela
