// Finding a flavor's artifacts and naming them.
#include "upload/artifacts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.hpp"
#include "support/capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::ScopedChdir;
using testing::TempDir;
using Paths = std::vector<std::string>;

// TempDir is declared before ScopedChdir, so the folder exists before it becomes the working
// directory and is destroyed only after the chdir is undone. The relative patterns and the
// expected paths are relative to it.
class Discovery : public ::testing::Test {
protected:
    TempDir dir;
    ScopedChdir chdir{dir.path()};
};

TEST_F(Discovery, KeepsArtifactsOfTheCurrentVersionInWalkOrder)
{
    // The expected list keeps the names carrying "1.2.3" (also inside "11.2.3") and the one with
    // no version. It drops the 1.2.2 file, and the .aab and .txt never match "*.apk".
    for (const char* file :
         {"out/app-1.2.3-release.apk", "out/app-1.2.2-release.apk", "out/app-release.apk",
          "out/app-11.2.3-release.apk", "out/app-1.2.3-release.aab", "out/notes.txt",
          "out/1.2.2/app-prod.apk", "out/v1.2.3.4/app.apk"}) {
        dir.write(file, "x");
    }
    EXPECT_EQ(
        discover_artifacts({"out/*.apk"}, "prod", "1.2.3"),
        (Paths{"out/app-1.2.3-release.apk", "out/app-11.2.3-release.apk", "out/app-release.apk"}));
    // Only the file name counts: a version in a folder name does not filter.
    EXPECT_EQ(discover_artifacts({"out/*/*.apk"}, "prod", "1.2.3"),
              (Paths{"out/1.2.2/app-prod.apk", "out/v1.2.3.4/app.apk"}));
}

TEST_F(Discovery, FlavorPlaceholderAndDuplicatesAcrossPatterns)
{
    dir.write("build/app/outputs/flutter-apk/app-prod-release.apk", "x");
    dir.write("build/app/outputs/flutter-apk/app-dev-release.apk", "x");
    dir.write("build/app/outputs/bundle/prodRelease/app-prod-release.aab", "x");
    const Paths patterns = {"build/app/outputs/flutter-apk/app-{flavor}-*.apk",
                            "build/**/*{flavor}*", "nothing/*.apk"};
    // Results are joined pattern by pattern with no removal of duplicates: the flutter-apk file
    // appears from the first and the second pattern. The prodRelease folder is returned itself
    // because "*{flavor}*" matches its name. The dev file is left out because {flavor} becomes
    // "prod".
    EXPECT_EQ(discover_artifacts(patterns, "prod", "1.0.0"),
              (Paths{"build/app/outputs/flutter-apk/app-prod-release.apk",
                     "build/app/outputs/bundle/prodRelease",
                     "build/app/outputs/bundle/prodRelease/app-prod-release.aab",
                     "build/app/outputs/flutter-apk/app-prod-release.apk"}));
    // A pattern that matches nothing gives an empty list, not an error.
    EXPECT_EQ(discover_artifacts({"nothing/*.apk"}, "prod", "1.0.0"), Paths{});
}

TEST_F(Discovery, NamesThatAreNotUtf8AreStillFiltered)
{
    // Byte 0xff makes both names invalid UTF-8. The version filter must still tell 1.2.2 from
    // 1.2.3.
    dir.write("out/app-1.2.2-\xff.apk", "x");
    dir.write("out/app-1.2.3-\xff.apk", "x");
    EXPECT_EQ(discover_artifacts({"out/*.apk"}, "prod", "1.2.3"), Paths{"out/app-1.2.3-\xff.apk"});
}

TEST_F(Discovery, InvalidPatternEndsDiscovery)
{
    dir.write("out/app.apk", "x");
    // The first pattern is valid and would match out/app.apk, yet the unclosed bracket in the
    // second pattern makes the whole call throw instead of returning partial results.
    try {
        discover_artifacts({"out/*.apk", "out/[ab"}, "prod", "1.0.0");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().starts_with("Invalid glob pattern: ")) << error.message();
        // Requires text after the prefix, so the message says more than the prefix alone.
        EXPECT_GT(error.message().size(), std::string("Invalid glob pattern: ").size());
    }
}

TEST_F(Discovery, UnreadableFolderIsWarnedAboutAndSkipped)
{
    // Mode 0 does not stop root, so the folder would be read and no warning would appear.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    dir.write("out/a/app.apk", "x");
    dir.write("out/b/app.apk", "x");
    ::chmod((dir.path() / "out/a").c_str(), 0);
    Paths found;
    const std::string err = testing::captured_stderr(
        [&] { found = discover_artifacts({"out/*/*.apk"}, "prod", "1.0.0"); });
    ::chmod((dir.path() / "out/a").c_str(), 0755);
    EXPECT_EQ(found, Paths{"out/b/app.apk"});
    EXPECT_TRUE(err.starts_with("Warning: glob error: ")) << err;
    EXPECT_NE(err.find("out/a"), std::string::npos) << err;
}

TEST(NameArchitecture, FirstRuleThatHoldsGivesTheLabel)
{
    // The order of the rules shows in these cases. ".aab" gives "bundle" even below an arm64-v8a
    // folder, but "App.AAB" is "universal", so that test is case-sensitive. "tool-setup.exe" gives
    // windows-x64 while "MyApp_setup.exe" gives "universal". A folder named x86 labels the apk
    // inside it, and "arm64_v8a" is reported as "arm64-v8a".
    const struct {
        const char* path;
        const char* label;
    } cases[] = {
        {"out/app-release.aab", "bundle"},
        {"out/arm64-v8a/app.aab", "bundle"},
        {"dist/tool-setup.exe", "windows-x64"},
        {"dist/tool-installer.exe", "windows-x64"},
        {"dist/tool.exe", "windows-x64"},
        {"dist/MyApp_setup.exe", "universal"},
        {"dist/tool-1.0.0-linux-x64.tar.gz", "linux-x64"},
        {"dist/tool-1.0.0-linux-arm64.tar.gz", "linux-arm64"},
        {"dist/tool-macos-intel.dmg", "macos-x64"},
        {"dist/tool-macos-x64.dmg", "macos-x64"},
        {"dist/tool-macos-apple.dmg", "macos-arm64"},
        {"dist/tool-macos-arm64.dmg", "macos-arm64"},
        {"out/app-arm64-v8a-release.apk", "arm64-v8a"},
        {"out/app-arm64_v8a-release.apk", "arm64-v8a"},
        {"out/app-armeabi-v7a-release.apk", "armeabi-v7a"},
        {"out/app-x86_64-release.apk", "x86_64"},
        {"out/x86/app-release.apk", "x86"},
        {"out/app-release.apk", "universal"},
        {"out/App.AAB", "universal"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(detect_name_architecture(test.path), test.label) << test.path;
    }
}

TEST(RemoteName, PlaceholdersInOrderAndTheExtensionRule)
{
    // {version} renders "1.2.3+45" with a build and "2.0.0" without one. {build} renders 0 when
    // there is none, and {semver} never shows the build.
    const Version full{1, 2, 3, 45};
    const Version plain{2, 0, 0, std::nullopt};
    // The extension rule in these cases: a naming without {ext} gets the local extension appended
    // unless it already ends with it. So the default's ".apk" becomes ".apk.aab" for a bundle,
    // "{bundle_id}-{version}" gains ".msi", "same.tar.gz" gains nothing, and "Makefile", ".hidden"
    // and "out/a.b/c" count as having no extension. {bundle_id} falls back to the project name
    // when it is absent.
    const std::string kDefault = "{name}-{version}-{arch}-{flavor}.apk";  // the default naming
    const struct {
        std::string naming;
        std::string project;
        std::optional<std::string> bundle_id;
        Version version;
        std::string arch;
        std::string path;
        std::string expected;
    } cases[] = {
        {kDefault, "myapp", std::nullopt, full, "arm64-v8a", "out/app-arm64-v8a-prod-release.apk",
         "myapp-1.2.3+45-arm64-v8a-prod.apk"},
        {kDefault, "myapp", std::nullopt, full, "bundle", "out/app-prod-release.aab",
         "myapp-1.2.3+45-bundle-prod.apk.aab"},
        {"{name}_{semver}_b{build}.{ext}", "myapp", std::nullopt, plain, "universal", "x.apk",
         "myapp_2.0.0_b0.apk"},
        {"{bundle_id}-{version}", "myapp", std::nullopt, plain, "universal", "dist/setup.msi",
         "myapp-2.0.0.msi"},
        {"{bundle_id}-{version}", "myapp", "com.example.app", full, "universal", "dist/setup.msi",
         "com.example.app-1.2.3+45.msi"},
        // A value holding a later placeholder is replaced again by that later step.
        {"{name}", "{flavor}-{arch}", std::nullopt, full, "x86", "Makefile", "prod-x86"},
        {"{name}.{ext}", "my{ext}", std::nullopt, full, "x86", ".hidden", "my."},
        {"same.tar.gz", "myapp", std::nullopt, full, "x86", "out/bundle.tar.gz", "same.tar.gz"},
        {"{arch}/{flavor}", "myapp", std::nullopt, full, "x86", "out/a.b/c", "x86/prod"},
        // {stem}: the file name without its extension, replaced last, so that a file's own
        // name is never read as a placeholder.
        {"{name}-{stem}", "myapp", std::nullopt, full, "x86", "out/app-release.apk",
         "myapp-app-release.apk"},
        {"{stem}.{ext}", "myapp", std::nullopt, full, "x86", "out/bundle.tar.gz", "bundle.tar.gz"},
        {"{stem}", "myapp", std::nullopt, full, "x86", "out/.hidden", ".hidden"},
        {"{stem}-{arch}", "myapp", std::nullopt, full, "x86", "out/{arch}.apk", "{arch}-x86.apk"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(render_remote_name(test.naming, test.project, test.bundle_id, test.version,
                                     "prod", test.arch, test.path),
                  test.expected)
            << test.naming << " " << test.path;
    }
}

// Each candidate gets one mapping in the given order, duplicates included, so the repeated x86_64
// path gives a second identical remote name. The .aab is named with the arch "bundle", {semver}
// drops build 7, and the local extension is appended because the naming lacks {ext}.
TEST(UploadMappings, OnePerCandidateNamedByTheProjectTemplate)
{
    Config config;
    config.project.name = "myapp";
    config.project.output_naming = "{name}-{semver}-{arch}";
    const auto mappings =
        build_upload_mappings(config, "prod", Version{1, 0, 0, 7},
                              {"out/app-x86_64.apk", "out/app.aab", "out/app-x86_64.apk"});
    ASSERT_EQ(mappings.size(), 3u);
    EXPECT_EQ(mappings[0].local_path, "out/app-x86_64.apk");
    EXPECT_EQ(mappings[0].remote_name, "myapp-1.0.0-x86_64.apk");
    EXPECT_EQ(mappings[1].remote_name, "myapp-1.0.0-bundle.aab");
    EXPECT_EQ(mappings[2].remote_name, "myapp-1.0.0-x86_64.apk");
}

}  // namespace
}  // namespace trovela
