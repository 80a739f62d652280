/*
 * pubspec_value finds a key's first usable value by scanning lines, without full YAML parsing.
 * detect_project searches from a directory for a pubspec, Android flavor folders and an fvm
 * marker, and reports the pubspec path relative to that directory. detect_project_type picks a
 * type name from the files and folders that are present.
 */
#include "interactive/project_detection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::TempDir;

// One layer of matching outer quotes is stripped, and a trailing "# comment" stays part of the
// value. Empty values, including "" and '', are skipped in favour of a later line. Any indentation
// counts, a leading BOM and a trailing CR are dropped, and keys must match exactly.
TEST(PubspecValue, TakesTheFirstNonEmptyValueOfTheKeyAtAnyIndentation)
{
    struct Case {
        const char* text;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"name: my_app\n", "my_app"},
        {"name: 'my_app'\n", "my_app"},
        {"name: \"my_app\"\n", "my_app"},
        {"name: \"'both'\"\n", "both"},
        {"name: my_app # comment\n", "my_app # comment"},
        {"name: \"\"\nname: real\n", "real"},
        {"name:\n  name: nested\n", "nested"},
        {"  name:   spaced  \r\nname: second\r\n", "spaced"},
        {"\xEF\xBB\xBFname: bom\n", "bom"},
        {"names: no\nmy_name: no\n", std::nullopt},
        {"name:\nname: ''\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pubspec_value(c.text, "name"), c.name);
    }
    // The same scan serves any key, here the version line after the name.
    EXPECT_EQ(pubspec_value("name: a\nversion: 1.0.0+3\n", "version"), "1.0.0+3");
}

// Folders below are searched before the parent. work/app/pubspec.yaml is found before
// ../pubspec.yaml.
TEST(DetectProject, UsesTheFirstPubspecFoundEvenWithoutValues)
{
    const TempDir dir;
    dir.write("work/app/pubspec.yaml", "name: inner\nversion: 2.0.0\n");
    dir.write("pubspec.yaml", "name: outer\n");
    ProjectDetection found = detect_project(dir.path() / "work");
    EXPECT_EQ(found.pubspec_path, "app/pubspec.yaml");
    EXPECT_EQ(found.name, "inner");
    EXPECT_EQ(found.version, "2.0.0");

    // A pubspec in the start folder without a name still beats the parent's, so the first pubspec
    // found is used even when it yields nothing.
    dir.write("work/pubspec.yaml", "description: none\n");
    found = detect_project(dir.path() / "work");
    EXPECT_EQ(found.pubspec_path, "pubspec.yaml");
    EXPECT_EQ(found.name, std::nullopt);

    std::filesystem::remove(dir.path() / "work/pubspec.yaml");
    std::filesystem::remove_all(dir.path() / "work/app");
    found = detect_project(dir.path() / "work");
    // Only with nothing below does the search go up, and the path is then written relative as
    // "../pubspec.yaml".
    EXPECT_EQ(found.pubspec_path, "../pubspec.yaml");
    EXPECT_EQ(found.name, "outer");
}

TEST(DetectProject, KeepsThePathOfAPubspecThatCannotBeRead)
{
    const TempDir dir;
    // Text that is not valid UTF-8 still yields its path, with both name and version empty.
    dir.write("pubspec.yaml", "name: \xFF\xFE broken\n");  // not UTF-8
    const ProjectDetection found = detect_project(dir.path());
    EXPECT_EQ(found.pubspec_path, "pubspec.yaml");
    EXPECT_EQ(found.name, std::nullopt);
    EXPECT_EQ(found.version, std::nullopt);
}

TEST(DetectProject, FindsFlavorFoldersInTheFirstSourceFolderThatHasAny)
{
    const TempDir dir;
    // These standard source folders are never counted as flavors, and plain files in src are
    // ignored. With only these at the root, the flavors come from app/android/app/src.
    for (const char* folder : {"main", "debug", "release", "profile", "test", "androidTest"}) {
        std::filesystem::create_directories(dir.path() / "android/app/src" / folder);
    }
    dir.write("android/app/src/notes.txt", "");
    std::filesystem::create_directories(dir.path() / "app/android/app/src/qa");
    std::filesystem::create_directories(dir.path() / "app/android/app/src/main");
    ProjectDetection found = detect_project(dir.path());
    EXPECT_EQ(found.flavors, std::vector<std::string>{"qa"});
    EXPECT_FALSE(found.fvm);
    // No pubspec exists anywhere, so the path stays empty while flavors are still found.
    EXPECT_EQ(found.pubspec_path, std::nullopt);

    // Once the root src holds a flavor folder it wins, and app/android is no longer read.
    std::filesystem::create_directories(dir.path() / "android/app/src/beta");
    found = detect_project(dir.path());
    EXPECT_EQ(found.flavors, std::vector<std::string>{"beta"});

    // A .fvmrc file alone is enough to set fvm.
    dir.write(".fvmrc", "{}");
    EXPECT_TRUE(detect_project(dir.path()).fvm);
}

TEST(DetectProjectType, FollowsTheFilesPresent)
{
    const TempDir dir;
    EXPECT_EQ(detect_project_type(dir.path()), "flutter");
    std::filesystem::create_directory(dir.path() / ".fvm");
    EXPECT_EQ(detect_project_type(dir.path()), "fvm");
    dir.write("Cargo.toml", "");
    EXPECT_EQ(detect_project_type(dir.path()), "cargo");
    std::filesystem::create_directory(dir.path() / "installer");
    EXPECT_EQ(detect_project_type(dir.path()), "cargo+iss");
}

}  // namespace
}  // namespace trovela
