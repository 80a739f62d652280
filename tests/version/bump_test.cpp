/*
 * Tests run_bump end to end inside a temporary working folder. Each test sets a project type in
 * the Config, writes version files, and sometimes writes a JSON type definition into the fixture's
 * types folder. It then runs the bump with output and error captured and checks the printed lines
 * and the resulting file contents; the BumpCommit tests also check the git history and index.
 * Failure cases confirm that every file still holds its old text, which shows those errors arise
 * before anything is written. A few tests call plan_bump directly to inspect the planned edits
 * without writing.
 */
#include "version/bump.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/capture.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"
#include "version/bump_plan.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::ScopedChdir;
using testing::TempDir;

// What one run of run_bump printed, with its error chain as text.
struct BumpResult {
    std::string output;
    std::string error;  // the chain joined by " | ", empty on success
};

class Bump : public ::testing::Test {
protected:
    // Runs the bump inside captured_outcome, so lines printed before a failure come back together
    // with the error text. The fixture's own Config and TypeFolders are passed, so a test changes
    // the run by editing m_config before calling. Commit is false unless a test asks for it, so
    // only the commit tests reach git.
    BumpResult bump(std::string_view kind, bool commit = false)
    {
        auto [output, error] =
            testing::captured_outcome([&] { run_bump(kind, m_config, commit, m_folders); });
        return {std::move(output), std::move(error)};
    }

    // Writes the definition under types/, named after the current project type, so
    // m_config.project.type must be set before the call. That folder is the first one m_folders
    // was built with.
    void define_type(std::string_view json)
    {
        m_dir.write("types/" + m_config.project.type + ".json", json);
    }

    // Members are initialised in declaration order, so the temporary folder exists before m_chdir
    // enters it and before m_folders takes paths under it.
    TempDir m_dir;
    ScopedChdir m_chdir{m_dir.path()};
    TypeFolders m_folders{m_dir.path() / "types", m_dir.path() / "no-system"};
    Config m_config;
};

// Each built-in file keeps its line ending and quoting. For example, a minor bump of 1.2.3+9 gives
// 1.3.0+1: the minor part rises, patch resets to 0 and the build restarts at 1. For Cargo.toml,
// which has no build number, the "build" kind raises the patch: 0.4.2 gives 0.4.3. The "anything"
// and "cargo-iss" types still find their files, and "M" acts like major.
TEST_F(Bump, RaisesTheBuiltInVersionFiles)
{
    struct Case {
        std::string type;
        std::string file;
        std::string before;
        std::string kind;
        std::string after;
        std::string change;
    };
    const std::vector<Case> cases = {
        {"flutter", "pubspec.yaml", "name: app\nversion: 1.0.0+1\n", "build",
         "name: app\nversion: 1.0.0+2\n", "1.0.0+1 → 1.0.0+2"},
        {"flutter", "pubspec.yaml", "version: 1.2.3+9\r\n", "minor", "version: 1.3.0+1\r\n",
         "1.2.3+9 → 1.3.0+1"},
        {"anything", "pubspec.yaml", "version: '1.2.3+9'\n", "M", "version: '2.0.0+1'\n",
         "1.2.3+9 → 2.0.0+1"},
        {"cargo", "Cargo.toml", "[package]\nversion = \"0.4.2\"\n", "build",
         "[package]\nversion = \"0.4.3\"\n", "0.4.2 → 0.4.3"},
        {"cargo-iss", "Cargo.toml", "[package]\nversion = \"0.4.2\"\n", "major",
         "[package]\nversion = \"1.0.0\"\n", "0.4.2 → 1.0.0"},
    };
    // Every case runs in the same folder, so each one removes its file at the end to keep it from
    // being found by the next case.
    for (const Case& c : cases) {
        m_config.project.type = c.type;
        m_dir.write(c.file, c.before);
        const BumpResult result = bump(c.kind);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.output, "→ Bumping version...\n  ✓ " + c.change + "\n") << c.type;
        EXPECT_EQ(m_dir.read(c.file), c.after) << c.type;
        fs::remove(c.file);
    }
}

// Both types run in turn on the same files. First cargo+iss bumps 1.4.0 to 1.4.1 and rewrites
// setup.iss. Then plain cargo bumps 1.4.1 to 1.4.2 but leaves the script alone, which the last
// check proves by finding 1.4.1 there.
TEST_F(Bump, UpdatesInstallerScriptsOfTheCargoInstallerTypes)
{
    m_dir.write("Cargo.toml", "[package]\nversion = \"1.4.0\"\n");
    m_dir.write("installer/setup.iss", "#define MyAppVersion \"1.4.0\"\r\n");
    for (const char* type : {"cargo+iss", "cargo"}) {
        m_config.project.type = type;
        const BumpResult result = bump("patch");
        EXPECT_EQ(result.error, "");
        if (std::string_view(type) == "cargo+iss") {
            // The Updated line prints the path with the platform's separators, so the expected
            // text is built through native_path_text.
            EXPECT_EQ(result.output, "→ Bumping version...\n  ✓ Updated: " +
                                         testing::native_path_text("./installer/setup.iss") +
                                         "\n  ✓ 1.4.0 → 1.4.1\n");
        } else {
            EXPECT_EQ(result.output, "→ Bumping version...\n  ✓ 1.4.1 → 1.4.2\n");
        }
    }
    EXPECT_EQ(m_dir.read("installer/setup.iss"), "#define MyAppVersion \"1.4.1\"\r\n");
}

// The definition sets build_always_increments, so even a major bump raises the build: 2.0.0+41
// gives 3.0.0+42, where a built-in minor bump restarts the build at 1. The semver_only secondary
// receives 3.0.0 without the build. setup.iss stays as written because this definition names no
// installer file.
TEST_F(Bump, FollowsALoadedDefinition)
{
    m_config.project.type = "node";
    define_type(R"json({"name": "node", "display_name": "Node",
        "version_format": {"pattern": "X.Y.Z+B", "has_build_number": true,
                           "build_always_increments": true},
        "version_files": {
            "primary": {"path": "package.json", "read_pattern": "\"version\": \"(?<version>[^\"]+)\"",
                        "write_template": "\"version\": \"{version}\""},
            "secondary": [{"path": "VERSION", "read_pattern": "[0-9.]+",
                           "write_template": "{version}", "version_format": "semver_only"}]}})json");
    m_dir.write("package.json", "{\n  \"version\": \"2.0.0+41\"\n}\n");
    m_dir.write("VERSION", "2.0.0\n");
    m_dir.write("installer/setup.iss", "#define MyAppVersion \"2.0.0\"\n");
    const BumpResult result = bump("major");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output,
              "→ Bumping version...\n  ✓ Updated: VERSION\n  ✓ 2.0.0+41 → 3.0.0+42\n");
    EXPECT_EQ(m_dir.read("package.json"), "{\n  \"version\": \"3.0.0+42\"\n}\n");
    EXPECT_EQ(m_dir.read("VERSION"), "3.0.0\n");
    EXPECT_EQ(m_dir.read("installer/setup.iss"), "#define MyAppVersion \"2.0.0\"\n");

    // A secondary file that cannot be read ends the bump before any file is written.
    m_dir.write("VERSION", "\xFF");
    // This build bump would have written 3.0.0+43, but the secondary read fails first, and
    // package.json still holds +42.
    const BumpResult failed = bump("build");
    EXPECT_EQ(failed.error,
              "Failed to read secondary file: VERSION | stream did not contain "
              "valid UTF-8");
    EXPECT_EQ(m_dir.read("package.json"), "{\n  \"version\": \"3.0.0+42\"\n}\n");
}

TEST_F(Bump, ABadSecondaryPatternChangesNothing)
{
    m_config.project.type = "node";
    define_type(R"json({"name": "node", "display_name": "Node",
        "version_files": {
            "primary": {"path": "VERSION", "read_pattern": "^(?<version>.+)$",
                        "write_template": "{version}"},
            "secondary": [{"path": "other.txt", "read_pattern": "[0-9.]+", "write_template": "{version}"},
                          {"path_glob": "src/\u0000/*.txt", "read_pattern": "[0-9.]+",
                           "write_template": "{version}"}]}})json");
    m_dir.write("VERSION", "1.0.0\n");
    m_dir.write("other.txt", "1.0.0\n");
    m_dir.write("src/a.txt", "1.0.0\n");
    const BumpResult result = bump("patch");
    EXPECT_EQ(result.error,
              "Invalid glob pattern: src/\\0/*.txt | NUL character at offset 4 in "
              "'src/\\0/*.txt'");
    EXPECT_EQ(m_dir.read("VERSION"), "1.0.0\n");
    EXPECT_EQ(m_dir.read("other.txt"), "1.0.0\n");
}

// Each of these failures leaves pubspec.yaml exactly as it was.
TEST_F(Bump, FailsBeforeWritingAnything)
{
    m_config.project.type = "flutter";
    m_dir.write("pubspec.yaml", "version: 1.0.0+4294967295\n");
    EXPECT_EQ(bump("hotfix").error,
              "Invalid bump type: 'hotfix'. Use: build, patch, minor, or major");
    // The build number already equals the value the message names as its largest, so the bump
    // refuses rather than wrapping it.
    EXPECT_EQ(bump("build").error,
              "Cannot bump version 1.0.0+4294967295: its build number already holds the largest "
              "value, 4294967295");
    EXPECT_EQ(m_dir.read("pubspec.yaml"), "version: 1.0.0+4294967295\n");
    fs::remove("pubspec.yaml");
    EXPECT_EQ(bump("build").error,
              "Failed to read pubspec.yaml at pubspec.yaml | No such file or directory");
    // A definition without a primary entry is an error, not a fallback.
    m_config.project.type = "empty";
    // A definition with only a name and a display name, and no version_files at all.
    define_type(R"({"name": "empty", "display_name": "Empty"})");
    EXPECT_EQ(bump("build").error, "No primary version file defined");
}

// Runs after the base fixture's members are built, so the files land in the temporary folder the
// test has already entered. A default GitConfig is enough for a commit, as the commit tests show.
// No repository is created here; each test decides whether there is one.
class BumpCommit : public Bump {
protected:
    void SetUp() override
    {
        m_config.project.type = "flutter";
        m_config.git = GitConfig{};
        m_dir.write("pubspec.yaml", "name: app\nversion: 1.0.0+1\n");
        m_dir.write("notes.txt", "first\n");
    }
};

// notes.txt is changed on disk but not staged, and it stays out of the commit. Every {version} in
// the template is replaced, here twice.
TEST_F(BumpCommit, CommitsTheVersionFileWithTheMessageTemplate)
{
    testing::init_repository(m_dir.path());
    testing::commit_everything(m_dir.path(), "initial");
    m_dir.write("notes.txt", "changed, not staged by the bump\n");
    m_config.git->bump_commit_message = "release {version} ({version})";

    const BumpResult result = bump("build", true);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output,
              "→ Bumping version...\n  ✓ 1.0.0+1 → 1.0.0+2\n  ✓ Committed: release 1.0.0+2 "
              "(1.0.0+2)\n");
    EXPECT_EQ(testing::commit_count(m_dir.path()), 2u);
    EXPECT_EQ(testing::head_message(m_dir.path()), "release 1.0.0+2 (1.0.0+2)");
    EXPECT_EQ(testing::head_author(m_dir.path()), "Test User <test@example.com>");
    EXPECT_EQ(testing::head_changed_paths(m_dir.path()), std::vector<std::string>{"pubspec.yaml"});
    EXPECT_EQ(testing::head_file(m_dir.path(), "pubspec.yaml"), "name: app\nversion: 1.0.0+2\n");

    // A template without a placeholder is used as written. This second build bump raises the
    // version to 1.0.0+3.
    m_config.git->bump_commit_message = "bump";
    EXPECT_EQ(bump("build", true).error, "");
    EXPECT_EQ(testing::head_message(m_dir.path()), "bump");
}

// The bump commits only pubspec.yaml. HEAD still holds the old notes.txt, while the index keeps
// both of the user's staged changes and the new pubspec text that was just committed.
TEST_F(BumpCommit, CommitsTheVersionFileAloneAndKeepsWhatTheUserStaged)
{
    testing::init_repository(m_dir.path());
    testing::commit_everything(m_dir.path(), "initial");
    m_dir.write("notes.txt", "staged by the user\n");
    m_dir.write("new.txt", "new and staged\n");
    testing::stage_file(m_dir.path(), "notes.txt");
    testing::stage_file(m_dir.path(), "new.txt");

    EXPECT_EQ(bump("build", true).error, "");
    EXPECT_EQ(testing::head_changed_paths(m_dir.path()), std::vector<std::string>{"pubspec.yaml"});
    EXPECT_EQ(testing::head_file(m_dir.path(), "notes.txt"), "first\n");
    EXPECT_EQ(testing::staged_file(m_dir.path(), "notes.txt"), "staged by the user\n");
    EXPECT_EQ(testing::staged_file(m_dir.path(), "new.txt"), "new and staged\n");
    EXPECT_EQ(testing::staged_file(m_dir.path(), "pubspec.yaml"), "name: app\nversion: 1.0.0+2\n");
}

// Each of the three runs raises the build number, to +2, +3 and +4, yet the commit count stays at
// 1. The reasons in turn: commit was not asked for, git is disabled, and there is no git config at
// all.
TEST_F(BumpCommit, OnlyWhenAskedAndGitIsSetUp)
{
    testing::init_repository(m_dir.path());
    testing::commit_everything(m_dir.path(), "initial");
    const auto no_commit = [&](bool commit) {
        const BumpResult result = bump("build", commit);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.output.find("Committed"), std::string::npos);
        EXPECT_EQ(testing::commit_count(m_dir.path()), 1u);
    };
    no_commit(false);
    m_config.git->enabled = false;
    no_commit(true);
    m_config.git.reset();
    no_commit(true);
    EXPECT_EQ(m_dir.read("pubspec.yaml"), "name: app\nversion: 1.0.0+4\n");
}

// With no repository, a requested commit is skipped without an error and no Committed line is
// printed.
TEST_F(BumpCommit, NothingWithoutARepository)
{
    const BumpResult result = bump("build", true);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "→ Bumping version...\n  ✓ 1.0.0+1 → 1.0.0+2\n");
}

// Files are written before the commit is tried, so the failure still leaves pubspec.yaml bumped.
// Only the 21-character prefix "Failed to get HEAD | " is compared; the rest of the message comes
// from git.
TEST_F(BumpCommit, FailsInARepositoryWithoutCommits)
{
    testing::init_repository(m_dir.path());
    const BumpResult result = bump("build", true);
    EXPECT_EQ(result.error.substr(0, 21), "Failed to get HEAD | ");
    EXPECT_EQ(result.output, "→ Bumping version...\n  ✓ 1.0.0+1 → 1.0.0+2\n");
    EXPECT_EQ(m_dir.read("pubspec.yaml"), "name: app\nversion: 1.0.0+2\n");
}

// Run from app/, the bump raises app/pubspec.yaml from 3.0.0+7 to 3.0.0+8 and stages it under its
// path relative to the repository. The pubspec at the repository root stays at 1.0.0+1.
TEST_F(BumpCommit, StagesTheVersionFileOfASubfolder)
{
    // The project lives in app/ of the repository, which also has a pubspec of its own.
    m_dir.write("app/pubspec.yaml", "version: 3.0.0+7\n");
    testing::init_repository(m_dir.path());
    testing::commit_everything(m_dir.path(), "initial");
    {
        ScopedChdir into_app(m_dir.path() / "app");
        EXPECT_EQ(bump("build", true).error, "");
    }
    EXPECT_EQ(testing::head_changed_paths(m_dir.path()),
              std::vector<std::string>{"app/pubspec.yaml"});
    EXPECT_EQ(testing::head_file(m_dir.path(), "app/pubspec.yaml"), "version: 3.0.0+8\n");
    EXPECT_EQ(testing::head_file(m_dir.path(), "pubspec.yaml"), "name: app\nversion: 1.0.0+1\n");
}

// The primary file of a loaded definition is the one staged. A minor bump gives 0.9.0 to 0.10.0,
// committed with the default message.
TEST_F(BumpCommit, StagesThePrimaryFileOfADefinition)
{
    m_config.project.type = "plain";
    define_type(R"json({"name": "plain", "display_name": "Plain", "version_files": {"primary":
        {"path": "VERSION", "read_pattern": "^(?<version>.+)$", "write_template": "{version}"}}})json");
    m_dir.write("VERSION", "0.9.0\n");
    testing::init_repository(m_dir.path());
    testing::commit_everything(m_dir.path(), "initial");
    EXPECT_EQ(bump("minor", true).error, "");
    EXPECT_EQ(testing::head_changed_paths(m_dir.path()), std::vector<std::string>{"VERSION"});
    EXPECT_EQ(testing::head_message(m_dir.path()), "chore: bump version to 0.10.0");
}

// A secondary entry may name the primary file again (a second field holding the version):
// its edit is made on top of the primary's, so neither is lost, and the file is written once.
TEST_F(Bump, ASecondaryEditOfThePrimaryFileKeepsBothChanges)
{
    // The secondary names "./app.json", the same file as the primary's "app.json". For a minor
    // bump the primary field goes from 1.0.0+1 to 1.1.0+1 and the semver_only field from 1.0.0 to
    // 1.1.0.
    m_config.project.type = "app";
    define_type(R"json({"name": "app", "display_name": "App",
        "version_format": {"pattern": "X.Y.Z+B", "has_build_number": true},
        "version_files": {
            "primary": {"path": "app.json", "read_pattern": "\"version\": \"(?<version>[^\"]+)\"",
                        "write_template": "\"version\": \"{version}\""},
            "secondary": [{"path": "./app.json", "read_pattern": "\"short\": \"[0-9.]+\"",
                           "write_template": "\"short\": \"{version}\"",
                           "version_format": "semver_only"}]}})json");
    m_dir.write("app.json", "{\"version\": \"1.0.0+1\", \"short\": \"1.0.0\"}\n");
    const BumpPlan plan = plan_bump(BumpType::Minor, "app", m_folders);
    // A single planned edit shows that both paths were treated as one file, and its text carries
    // both changes.
    ASSERT_EQ(plan.edits.size(), 1U);
    EXPECT_EQ(plan.edits[0].text, "{\"version\": \"1.1.0+1\", \"short\": \"1.1.0\"}\n");

    const BumpResult result = bump("minor");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(m_dir.read("app.json"), "{\"version\": \"1.1.0+1\", \"short\": \"1.1.0\"}\n");
}

}  // namespace
}  // namespace trovela
