// `version`, `bump` and `validate` run as a user runs them, on real files and repositories.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e_project.hpp"
#include "support/fixtures.hpp"
#include "support/git_repo.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::RunResult;

// Each test gets a fresh fixture and so its own E2eProject. The helpers forward to it, so the
// tests read as a user's shell session.
class VersionCommands : public ::testing::Test {
protected:
    // env goes to E2eProject::run unchanged and is empty by default. The result's status, stdout
    // and stderr are compared exactly.
    RunResult run(const std::vector<std::string>& args,
                  const testing::E2eProject::EnvChanges& env = {}) const
    {
        return m_project.run(args, env);
    }

    [[nodiscard]] fs::path project() const { return m_project.path(); }
    void write(const std::string& file, std::string_view text) const
    {
        m_project.write(file, text);
    }
    [[nodiscard]] std::string read(const std::string& file) const { return m_project.read(file); }
    // The user's own type definitions.
    void write_home(const std::string& file, std::string_view text) const
    {
        // Files go under "home/" in the project's directory. A definition at
        // ".config/trovela/types/<name>.json" there is what the runs below pick up as the user's
        // type.
        m_project.dir().write("home/" + file, text);
    }
    // Rewrites trovela.yaml whole, so a second call drops sections an earlier call added. extra is
    // appended as is and must be complete YAML lines ending in a newline, such as "git: {}\n".
    void config(std::string_view type, std::string_view extra = "") const
    {
        write("trovela.yaml",
              "project:\n  name: Demo\n  type: " + std::string(type) + "\n" + std::string(extra));
    }

    // Belongs to this fixture object, so files never carry over from one test to another.
    testing::E2eProject m_project;
};

// Only the version and a newline reach stdout, and stderr stays empty.
TEST_F(VersionCommands, VersionPrintsOnlyTheVersion)
{
    config("flutter");
    write("pubspec.yaml", "name: demo\nversion: 2.0.0+5\n");
    RunResult result = run({"version"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "2.0.0+5\n");
    EXPECT_EQ(result.err, "");

    config("cargo+iss");
    // A dependency's version comes before [package], and 0.3.1 shows the package's version is the
    // one read.
    write("Cargo.toml",
          "[dependencies]\nserde = { version = \"1.0.0\" }\n[package]\nversion = \"0.3.1\"\n");
    EXPECT_EQ(run({"version"}).out, "0.3.1\n");

    // A definition in the user folder governs the version file.
    config("node");
    write("package.json", "{\"version\": \"4.5.6\"}\n");
    // The read pattern captures a named group "version", and the write template puts the new value
    // at {version}.
    write_home(".config/trovela/types/node.json",
               R"json({"name": "node", "display_name": "Node", "version_files": {"primary":
                  {"path": "package.json", "read_pattern": "\"version\": \"(?<version>[^\"]+)\"",
                   "write_template": "\"version\": \"{version}\""}}})json");
    EXPECT_EQ(run({"version"}).out, "4.5.6\n");

    config("flutter");
    fs::remove(project() / "pubspec.yaml");
    // With the version file gone the run fails with status 1 and stdout empty. The cause appears
    // under "Caused by:", indented four spaces.
    result = run({"version"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error: Failed to read pubspec.yaml at pubspec.yaml\n\nCaused by:\n    No such file "
              "or directory\n");
}

TEST_F(VersionCommands, BumpRewritesAndCommits)
{
    config("flutter", "git:\n  bump_commit_message: \"release {version}\"\n");
    // CRLF endings and an older "1.2.3+9" in the description check that only the version line
    // changes and the line endings stay.
    write("pubspec.yaml", "name: demo\r\ndescription: since 1.2.3+9\r\nversion: 1.2.3+9\r\n");
    testing::init_repository(project());
    testing::commit_everything(project(), "initial");

    // minor resets patch to 0 and the build to 1: 1.2.3+9 becomes 1.3.0+1. Without --commit or -m
    // nothing is committed, so the count stays at the initial commit.
    RunResult result = run({"bump", "-t", "minor"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "→ Bumping version...\n  ✓ 1.2.3+9 → 1.3.0+1\n");
    EXPECT_EQ(read("pubspec.yaml"),
              "name: demo\r\ndescription: since 1.2.3+9\r\nversion: 1.3.0+1\r\n");
    EXPECT_EQ(testing::commit_count(project()), 1u);

    // With no -t only the build moves: 1.3.0+1 becomes 1.3.0+2. The message fills {version} in the
    // configured bump_commit_message.
    result = run({"bump", "--commit"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "→ Bumping version...\n  ✓ 1.3.0+1 → 1.3.0+2\n  ✓ Committed: release 1.3.0+2\n");
    EXPECT_EQ(testing::head_message(project()), "release 1.3.0+2");
    // init_repository's default setup gives the commit that identity. The next test passes "" and
    // gets the program's fallback instead.
    EXPECT_EQ(testing::head_author(project()), "Test User <test@example.com>");
    // Only the rewritten version file goes into the commit.
    EXPECT_EQ(testing::head_changed_paths(project()), std::vector<std::string>{"pubspec.yaml"});

    // An unknown type fails before any progress line is printed, so stdout stays empty.
    result = run({"bump", "-t", "hotfix", "-m"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Error: Invalid bump type: 'hotfix'. Use: build, patch, minor, or major\n");
}

TEST_F(VersionCommands, BumpCommitFallsBackToItsOwnSignature)
{
    config("cargo", "git:\n  enabled: true\n");
    write("Cargo.toml", "[package]\nversion = \"0.4.2\"\n");
    // With "" as the second argument, the expected author below shows the commit falls back to the
    // program's own signature.
    testing::init_repository(project(), "");
    testing::commit_everything(project(), "initial");
    const RunResult result = run({"bump", "-m"});
    EXPECT_EQ(result.status, 0) << result.err;
    // With no -t and no build part, the patch moves: 0.4.2 becomes 0.4.3. With no
    // bump_commit_message the default message is used.
    EXPECT_EQ(result.out,
              "→ Bumping version...\n  ✓ 0.4.2 → 0.4.3\n  ✓ Committed: chore: bump version to "
              "0.4.3\n");
    EXPECT_EQ(testing::head_author(project()), "trovela <trovela@localhost>");
}

TEST_F(VersionCommands, BumpInAnEmptyRepositoryFailsAfterWriting)
{
    config("flutter", "git: {}\n");
    write("pubspec.yaml", "version: 1.0.0+1\n");
    testing::init_repository(project());
    // The repository has no commits. The file is rewritten and its success line printed before the
    // commit step fails on HEAD.
    const RunResult result = run({"bump", "-m"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "→ Bumping version...\n  ✓ 1.0.0+1 → 1.0.0+2\n");
    // Only the first 45 characters are compared, up to where the cause text starts.
    EXPECT_EQ(result.err.substr(0, 45), "Error: Failed to get HEAD\n\nCaused by:\n    ref");
    // The failed commit does not undo the write.
    EXPECT_EQ(read("pubspec.yaml"), "version: 1.0.0+2\n");
}

TEST_F(VersionCommands, BumpsARealCargoProjectWithInstallerScripts)
{
    TROVELA_REQUIRE_REAL_FIXTURES(
        "`trovela bump -t patch -m` on a real Cargo.toml with real installer scripts");
    fs::create_directories(project() / "installer");
    testing::copy_real_fixture("cargo/BurntSushi__ripgrep.toml", project() / "Cargo.toml");
    testing::copy_real_fixture("iss/Klocman__Bulk-Crap-Uninstaller__BcuSetup.iss",
                               project() / "installer/BcuSetup.iss");
    testing::copy_real_fixture("iss/venera-app__venera__build.iss",
                               project() / "installer/build.iss");
    config("cargo+iss", "git: {}\n");
    // Original texts, read before the bump, from which the expected results are built.
    const std::string cargo = read("Cargo.toml");
    const std::string script = read("installer/BcuSetup.iss");
    const std::string untouched = read("installer/build.iss");
    testing::init_repository(project());
    testing::commit_everything(project(), "initial");

    const RunResult result = run({"bump", "-t", "patch", "-m"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Only the root manifest of the workspace is here: each member is named as unchecked.
    std::string warnings;
    for (const char* member : {"globset", "grep", "cli", "index", "matcher", "pcre2", "printer",
                               "regex", "searcher", "ignore"}) {
        warnings += fmt::format(
            "  ⚠ crates/{0}/Cargo.toml: not found; the workspace member crates/{0} was not "
            "checked for requirements on the new version\n",
            member);
    }
    // Order of output: the member warnings, then the updated script, then the version change, then
    // the commit. Only BcuSetup.iss is listed as updated.
    EXPECT_EQ(result.out, "→ Bumping version...\n" + warnings +
                              "  ✓ Updated: ./installer/BcuSetup.iss\n  ✓ 15.2.0 → "
                              "15.2.1\n  ✓ Committed: chore: bump version to 15.2.1\n");

    std::string expected_cargo = cargo;
    // Replaces the 8 characters of the quoted "15.2.0" at the first "#:version" marker. The marker
    // comment itself must stay.
    expected_cargo.replace(cargo.find("\"15.2.0\"  #:version"), 8, "\"15.2.1\"");
    EXPECT_EQ(read("Cargo.toml"), expected_cargo);
    std::string expected_script = script;
    expected_script.replace(script.find("\"5.8.3.0\""), 9, "\"15.2.1\"");
    EXPECT_EQ(read("installer/BcuSetup.iss"), expected_script);
    EXPECT_EQ(read("installer/build.iss"), untouched);
    // The commit holds both changed files and not the untouched script.
    EXPECT_EQ(testing::head_changed_paths(project()),
              (std::vector<std::string>{"Cargo.toml", "installer/BcuSetup.iss"}));
}

TEST_F(VersionCommands, ValidateReportsAndFails)
{
    // Valid flavor and SFTP sections plus one empty webhook. The empty webhook gives only a
    // warning, so status stays 0.
    config("flutter",
           "flavors:\n  prod:\n    build_commands: [flutter build apk]\n    output_paths: "
           "[build/*.apk]\n"
           "upload:\n  host: example.invalid\n  username: deploy\n"
           "discord:\n  webhooks: [\"\"]\n");
    write("pubspec.yaml", "version: 1.0.0+1\n");
    RunResult result = run({"validate"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "→ Validating config...\n  ✓ pubspec.yaml found\n  ✓ flavor 'prod' is valid\n"
              "  ✓ SFTP upload config is valid\n"
              "  ⚠ discord webhooks are empty (notifications disabled)\n\n✓ Config is valid!\n");

    // config rewrites the file, so the sections above are gone. With no Cargo.toml, stdout holds
    // just the heading and stderr names the missing file.
    config("cargo+iss");
    result = run({"validate"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "→ Validating config...\n");
    EXPECT_EQ(result.err, "Error: Version file not found at: Cargo.toml\n");

    // A type with a definition is still checked for the built-in file.
    config("node");
    write_home(".config/trovela/types/node.json", R"({"name": "node", "display_name": "N"})");
    fs::remove(project() / "pubspec.yaml");
    // A package.json is present, yet the check still names pubspec.yaml.
    write("package.json", "{}");
    EXPECT_EQ(run({"validate"}).err, "Error: Version file not found at: pubspec.yaml\n");
}

TEST_F(VersionCommands, ValidateWarnsAboutAnUnknownProjectTypeNamingTheKnownOnes)
{
    write("pubspec.yaml", "version: 1.0.0+1\n");
    write_home(".config/trovela/types/node.json", R"({"name": "node", "display_name": "N"})");
    // The lines shared by both runs. No upload section is a warning, not a failure.
    const std::string rest =
        "  ✓ pubspec.yaml found\n"
        "  ⚠ no upload method configured (neither SFTP nor Stowline)\n"
        "\n✓ Config is valid!\n";
    config("rust");
    RunResult result = run({"validate"});
    EXPECT_EQ(result.status, 0) << result.err;
    // An unknown type only warns. The list names the built-in types and then the user's node.
    EXPECT_EQ(result.out,
              "→ Validating config...\n"
              "  ⚠ project type 'rust' is unknown (known types: flutter, cargo, "
              "cargo+iss, cargo-iss, node)\n" +
                  rest);
    config("node");
    // With node defined in the user folder it counts as known, so no type warning appears.
    EXPECT_EQ(run({"validate"}).out, "→ Validating config...\n" + rest);
}

}  // namespace
}  // namespace trovela
