// Remote paths, download links and result labels of SFTP uploads.
#include "upload/sftp_paths.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

// "." and "" give the bare name. Any run of trailing slashes becomes one separator. "/" stays a
// root prefix, while "./" is kept as given instead of being dropped like ".".
TEST(SftpPaths, RemotePathJoinsTheFolderOnlyWhenThereIsOne)
{
    const struct {
        const char* remote_dir;
        const char* expected;
    } cases[] = {
        {".", "app.apk"},
        {"", "app.apk"},
        {"uploads", "uploads/app.apk"},
        {"uploads/", "uploads/app.apk"},
        {"uploads///", "uploads/app.apk"},
        {"/", "/app.apk"},
        {"/srv/www/", "/srv/www/app.apk"},
        {"./", "./app.apk"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(sftp_remote_path(test.remote_dir, "app.apk"), test.expected) << test.remote_dir;
    }
}

// No base gives no link. Trailing slashes on the base, such as "apps//", are cut before a single
// "/" joins the remote name.
TEST(SftpPaths, DownloadUrlUsesTheRemoteNameAndNoDoubledSlash)
{
    EXPECT_EQ(sftp_download_url(std::nullopt, "app.apk"), std::nullopt);
    EXPECT_EQ(sftp_download_url("https://dl.example.com/apps//", "app.apk"),
              "https://dl.example.com/apps/app.apk");
    EXPECT_EQ(sftp_download_url("https://dl.example.com", "app.apk"),
              "https://dl.example.com/app.apk");
}

// Only the last name counts: "x86/app-release.apk" is universal despite its folder. Underscores in
// arm names become hyphens, while "x86_64" keeps its underscore. A trailing slash, as in
// "out/x86_64/", still reads the last component.
TEST(SftpPaths, ResultArchitectureLooksAtTheFileNameOnly)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"out/app-arm64_v8a-release.apk", "arm64-v8a"},
        {"out/app-arm64-v8a-release.apk", "arm64-v8a"},
        {"out/app-armeabi_v7a.apk", "armeabi-v7a"},
        {"out/app-x86_64-release.apk", "x86_64"},
        {"out/app-x86-release.apk", "x86"},
        {"x86/app-release.apk", "universal"},
        {"app-1.0.0-linux-x64.tar.gz", "universal"},
        {"out/x86_64/", "x86_64"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(sftp_result_architecture(test.path), test.expected) << test.path;
    }
}

// The hidden name is "." + name + "." + token + ".part" in the target's own folder.
TEST(SftpPaths, TemporaryNameIsHiddenBesideTheTarget)
{
    EXPECT_EQ(temporary_remote_path("uploads/app.apk", "1a2b"), "uploads/.app.apk.1a2b.part");
    EXPECT_EQ(temporary_remote_path("app.apk", "1a2b"), ".app.apk.1a2b.part");
    EXPECT_EQ(temporary_remote_path("/app.apk", "1a2b"), "/.app.apk.1a2b.part");
}

// A match needs the leading dot, the exact final name, a token of exactly eight lowercase hex
// digits, and ".part" as the very end. Seven or nine digits, uppercase, an extra suffix, or a
// longer name all fail.
TEST(SftpPaths, TemporaryNamesOfAFinalNameAreRecognised)
{
    const struct {
        const char* entry;
        bool matches;
    } cases[] = {
        {".app.apk.0123abcd.part", true},      {".app.apk.0123ABCD.part", false},
        {".app.apk.0123abc.part", false},      {".app.apk.0123abcde.part", false},
        {".app.apk.0123abcd-old.part", false}, {".app.apkx.0123abcd.part", false},
        {"app.apk.0123abcd.part", false},      {".other.apk.0123abcd.part", false},
        {".app.apk.0123abcd.partx", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(is_temporary_name_of(test.entry, "app.apk"), test.matches) << test.entry;
    }
    EXPECT_EQ(remote_folder_of("uploads/app.apk"), "uploads");
    EXPECT_EQ(remote_folder_of("/app.apk"), "/");
    // A bare name lives in ".", and a file at the root lives in "/".
    EXPECT_EQ(remote_folder_of("app.apk"), ".");
}

}  // namespace
}  // namespace trovela
