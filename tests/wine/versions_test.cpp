// Version files and the bump commit of trovela.exe under Wine: the files are rewritten in
// place, the commit is made through libgit2, and project types come from %APPDATA%.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/git_repo.hpp"
#include "wine/wine_project.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::RunResult;
using testing::WineProject;

// Each test gets a fresh WineProject. Members are built before SetUp runs, so its project folder
// exists even when the test is then skipped.
class WineVersions : public ::testing::Test {
protected:
    // Skips the test when wine_unavailable_reason returns text, meaning the trovela.exe path is
    // empty or names no existing file.
    void SetUp() override { TROVELA_SKIP_WITHOUT_WINE(); }

    // The extra text is appended verbatim after the type line, so it must be whole top-level YAML
    // lines ending in a newline. For example, config("cargo+iss", "git: {}\n") gives "...  type:
    // cargo+iss\ngit: {}\n".
    void config(std::string_view type, std::string_view extra = "") const
    {
        project.write("trovela.yaml", "project:\n  name: Demo\n  type: " + std::string(type) +
                                          "\n" + std::string(extra));
    }

    WineProject project;
};

TEST_F(WineVersions, BumpRewritesThePubspecAndCommitsIt)
{
    config("flutter", "git:\n  bump_commit_message: \"release {version}\"\n");
    // CRLF endings, plus a description that also contains 1.2.3+9. The expected file keeps both,
    // so only the version line is rewritten and line endings survive.
    project.write("pubspec.yaml",
                  "name: demo\r\ndescription: since 1.2.3+9\r\nversion: 1.2.3+9\r\n");
    // notes.txt is committed, then changed and staged. This leaves a pending index change that the
    // bump commit must not take in.
    project.write("notes.txt", "staged, not committed\n");
    testing::init_repository(project.path());
    testing::commit_everything(project.path(), "initial");
    project.write("notes.txt", "changed\n");
    testing::stage_file(project.path(), "notes.txt");

    // The expected output traces a minor bump: 1.2.3+9 becomes 1.3.0+1, with minor up, patch reset
    // to 0 and build number 9 becoming 1.
    RunResult result = project.run({"bump", "-t", "minor", "--commit"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "→ Bumping version...\n  ✓ 1.2.3+9 → 1.3.0+1\n  ✓ Committed: release 1.3.0+1\n");
    EXPECT_EQ(project.read("pubspec.yaml"),
              "name: demo\r\ndescription: since 1.2.3+9\r\nversion: 1.3.0+1\r\n");
    EXPECT_EQ(testing::head_message(project.path()), "release 1.3.0+1");
    // The commit holds only pubspec.yaml, while notes.txt stays staged with its new text.
    EXPECT_EQ(testing::head_changed_paths(project.path()),
              std::vector<std::string>{"pubspec.yaml"});
    EXPECT_EQ(testing::staged_file(project.path(), "notes.txt"), "changed\n");

    result = project.run({"version"});
    EXPECT_EQ(result.out, "1.3.0+1\n");
}

TEST_F(WineVersions, BumpsCargoAndTheInstallerScripts)
{
    // The empty git mapping sets no bump_commit_message, and the expected output shows the default
    // "chore: bump version to 0.3.2".
    config("cargo+iss", "git: {}\n");
    // The serde version under [dependencies] comes first and must stay 1.0.0. Only the [package]
    // version changes.
    project.write("Cargo.toml",
                  "[dependencies]\nserde = { version = \"1.0.0\" }\n"
                  "[package]\nname = \"tool\"\nversion = \"0.3.1\"\n");
    project.write("installer/setup.iss", "#define MyAppVersion \"0.3.1\"\r\n[Setup]\r\n");
    testing::init_repository(project.path());
    testing::commit_everything(project.path(), "initial");

    const RunResult result = project.run({"bump", "-t", "patch", "-m"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The updated installer script is printed as a Windows relative path, with backslashes.
    EXPECT_EQ(result.out,
              "→ Bumping version...\n  ✓ Updated: .\\installer\\setup.iss\n  ✓ 0.3.1 → 0.3.2\n"
              "  ✓ Committed: chore: bump version to 0.3.2\n");
    EXPECT_EQ(project.read("Cargo.toml"),
              "[dependencies]\nserde = { version = \"1.0.0\" }\n"
              "[package]\nname = \"tool\"\nversion = \"0.3.2\"\n");
    EXPECT_EQ(project.read("installer/setup.iss"), "#define MyAppVersion \"0.3.2\"\r\n[Setup]\r\n");
}

// The user's type folder is %APPDATA%\trovela\types, which Wine keeps inside the prefix.
TEST_F(WineVersions, ReadsTypeDefinitionsFromTheUserFolder)
{
    // The Linux path of %APPDATA%\trovela\types inside the Wine prefix.
    const fs::path types = testing::wine_user_profile() / "AppData/Roaming/trovela/types";
    fs::create_directories(types);
    const fs::path definition = types / "winenode.json";
    {
        std::ofstream out(definition, std::ios::binary);
        // The version is read through the named group "version" and written back through the
        // {version} template.
        out << R"({"name": "winenode", "display_name": "Node", "version_files": {"primary":
                  {"path": "package.json", "read_pattern": "\"version\": \"(?<version>[^\"]+)\"",
                   "write_template": "\"version\": \"{version}\""}}})";
    }
    config("winenode");
    project.write("package.json", "{\n  \"version\": \"4.5.6\"\n}\n");
    const RunResult read = project.run({"version"});
    const RunResult bumped = project.run({"bump", "-t", "major"});
    // The definition is removed right after both runs, before any check. The prefix path is the
    // same for every test, so later tests never see this type.
    fs::remove(definition);
    EXPECT_EQ(read.out, "4.5.6\n") << read.err;
    EXPECT_EQ(bumped.status, 0) << bumped.err;
    EXPECT_EQ(project.read("package.json"), "{\n  \"version\": \"5.0.0\"\n}\n");
}

}  // namespace
}  // namespace trovela
