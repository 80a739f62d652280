// Bumping Cargo workspaces: requirements on the workspace's own crates, Cargo.lock, and the
// check that cargo itself still accepts the workspace afterwards.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/error.hpp"
#include "core/text/text.hpp"
#include "support/capture.hpp"
#include "support/fixtures.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"
#include "version/bump.hpp"
#include "version/bump_plan.hpp"
#include "version/cargo_toml.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::ScopedChdir;
using testing::TempDir;

// Runs "cargo --version" through the shell only once and caches the result in a function-local
// static. The output is discarded, and only the exit status counts.
bool cargo_available()
{
    static const bool available = std::system("cargo --version >/dev/null 2>&1") == 0;
    return available;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it appears in, and
// only the test body itself can end the test.
#define REQUIRE_CARGO()                                                                        \
    if (!cargo_available()) {                                                                  \
        GTEST_SKIP() << "cargo is not on PATH (scripts/setup.sh installs Debian's cargo), so " \
                        "this test did not check that cargo accepts the bumped workspace";     \
    }

// One `[package]` of a crate whose version comes from the workspace.
std::string inheriting_crate(std::string_view name, std::string_view more = "")
{
    // The crate takes its version from [workspace.package]. The text in more is appended as given,
    // after the edition line.
    return fmt::format("[package]\nname = \"{}\"\nversion.workspace = true\nedition = \"2021\"\n{}",
                       name, more);
}

// Every test bumps the "cargo" type with a default GitConfig, inside a fresh temporary folder.
class CargoWorkspace : public ::testing::Test {
protected:
    // Writes a crate: its manifest and an empty library.
    void crate(const std::string& folder, const std::string& manifest)
    {
        m_dir.write(folder + "/Cargo.toml", manifest);
        // An empty lib.rs gives cargo a target, so it accepts the crate.
        m_dir.write(folder + "/src/lib.rs", "");
    }

    // Runs cargo in the workspace; returns its error output, empty when it succeeded.
    std::string cargo(const std::string& arguments)
    {
        // The log sits in its own temporary folder, so commit_everything in the workspace never
        // picks it up.
        const fs::path log = m_logs.path() / "cargo.txt";
        // The --offline flag keeps cargo off the network. Standard output is dropped, and standard
        // error goes to the quoted log path.
        const std::string line =
            fmt::format("cargo {} --offline >/dev/null 2>'{}'", arguments, log.string());
        if (std::system(line.c_str()) == 0) {
            return "";
        }
        const std::string error = m_logs.read("cargo.txt");
        // Returns a fixed text when cargo fails without writing anything, so a failure is never an
        // empty string.
        return error.empty() ? "cargo failed" : error;
    }

    // Unlike bump_test's helper, this one expects no error and returns only the output.
    std::string bump(std::string_view kind, bool commit = false)
    {
        auto [output, error] =
            testing::captured_outcome([&] { run_bump(kind, m_config, commit, m_folders); });
        EXPECT_EQ(error, "");
        return output;
    }

    TempDir m_dir;
    TempDir m_logs;
    ScopedChdir m_chdir{m_dir.path()};
    TypeFolders m_folders{m_dir.path() / "types", m_dir.path() / "no-system"};
    Config m_config = [] {
        Config config;
        config.project.type = "cargo";
        config.git = GitConfig{};
        return config;
    }();
};

// Changed: the root's [workspace.package] and [workspace.dependencies] versions, and ui's
// requirements on core, on win (renamed through package), and the caret on util. ">=0.9" stays
// because it already allows 0.10.0. app keeps its own 0.9.4 version, but its "=0.9.4" requirement
// on ui changes. tool's requirement on app stays because app is not bumped. scratch is excluded,
// so its requirement stays too.
TEST_F(CargoWorkspace, AMinorBumpLeavesTheWorkspaceBuildingAndCommitsEveryFile)
{
    REQUIRE_CARGO();
    const std::string root =
        "[workspace]\n"
        "members = [\"crates/*\", \"app\"]\n"
        "exclude = [\"crates/scratch\"]\n"
        "resolver = \"2\"\n\n"
        "[workspace.package]\n"
        "version = \"0.9.4\" # the release version\n\n"
        "[workspace.dependencies]\n"
        "ferrous-core = { path = \"crates/core\", version = \"0.9.4\" }\n";
    const std::string ui = inheriting_crate(
        "ferrous-ui",
        "\n[dependencies]\n"
        "ferrous-core = { path = \"../core\", version = \"0.9.4\" }\n\n"
        "[target.'cfg(windows)'.dependencies]\n"
        "win = { package = \"ferrous-win\", path = \"../win\", version = \"~0.9.4\" }\n\n"
        "[dev-dependencies.ferrous-util]\n"
        "path = \"../util\"\n"
        "version = \"^0.9.4\"\n\n"
        "[build-dependencies]\n"
        "ferrous-util.path = \"../util\"\n"
        "ferrous-util.version = \">=0.9\"\n");
    // A crate with a version of its own: neither it nor requirements on it change.
    const std::string app =
        "[package]\nname = \"ferrous-app\"\nversion = \"0.9.4\"\nedition = \"2021\"\n\n"
        "[dependencies]\n"
        "ferrous-core.workspace = true\n"
        "ferrous-ui = { path = \"../crates/ui\", version = \"=0.9.4\", default-features = false "
        "}\n";
    const std::string tool = inheriting_crate(
        "ferrous-tool",
        "\n[dependencies]\nferrous-app = { path = \"../../app\", version = \"0.9.4\" }\n");
    const std::string scratch =
        "[package]\nname = \"scratch\"\nversion = \"0.1.0\"\n\n"
        "[dependencies]\nferrous-core = { path = \"../core\", version = \"0.9.4\" }\n";
    m_dir.write("Cargo.toml", root);
    crate("crates/core", inheriting_crate("ferrous-core"));
    crate("crates/util", inheriting_crate("ferrous-util"));
    crate("crates/win", inheriting_crate("ferrous-win"));
    crate("crates/ui", ui);
    crate("crates/tool", tool);
    crate("crates/scratch", scratch);
    crate("app", app);
    // Cargo.lock must exist before the first commit so that the bump has a lock to rewrite and the
    // commit can include it.
    ASSERT_EQ(cargo("generate-lockfile"), "");
    const std::string lock = m_dir.read("Cargo.lock");
    testing::init_repository(m_dir.path());
    testing::commit_everything(m_dir.path(), "initial");

    EXPECT_EQ(bump("minor", true),
              "→ Bumping version...\n"
              "  ✓ Updated: crates/ui/Cargo.toml\n"
              "  ✓ Updated: app/Cargo.toml\n"
              "  ✓ Updated: Cargo.lock\n"
              "  ✓ 0.9.4 → 0.10.0\n"
              "  ✓ Committed: chore: bump version to 0.10.0\n");
    // --locked makes cargo fail if the lock no longer matches the manifests, which checks the lock
    // the bump wrote.
    EXPECT_EQ(cargo("metadata --locked --format-version 1"), "");

    // Replacing the quoted "0.9.4" covers both root occurrences and keeps the trailing comment on
    // the package version.
    EXPECT_EQ(m_dir.read("Cargo.toml"), replace_all(root, "\"0.9.4\"", "\"0.10.0\""));
    std::string expected_ui = replace_all(ui, "\"0.9.4\"", "\"0.10.0\"");
    expected_ui = replace_all(expected_ui, "\"~0.9.4\"", "\"~0.10.0\"");
    EXPECT_EQ(m_dir.read("crates/ui/Cargo.toml"),
              replace_all(expected_ui, "\"^0.9.4\"", "\"^0.10.0\""));
    EXPECT_EQ(m_dir.read("app/Cargo.toml"), replace_all(app, "\"=0.9.4\"", "\"=0.10.0\""));
    EXPECT_EQ(m_dir.read("crates/tool/Cargo.toml"), tool);
    EXPECT_EQ(m_dir.read("crates/scratch/Cargo.toml"), scratch);
    std::string expected_lock = lock;
    // Only these five crates inherit the workspace version; ferrous-app's own 0.9.4 entry stays
    // unchanged.
    for (const char* name :
         {"ferrous-core", "ferrous-tool", "ferrous-ui", "ferrous-util", "ferrous-win"}) {
        const std::string entry = fmt::format("name = \"{}\"\nversion = \"0.9.4\"", name);
        ASSERT_NE(expected_lock.find(entry), std::string::npos) << name;
        expected_lock.replace(expected_lock.find(entry), entry.size(),
                              fmt::format("name = \"{}\"\nversion = \"0.10.0\"", name));
    }
    EXPECT_EQ(m_dir.read("Cargo.lock"), expected_lock);
    EXPECT_EQ(testing::head_changed_paths(m_dir.path()),
              (std::vector<std::string>{"Cargo.lock", "Cargo.toml", "app/Cargo.toml",
                                        "crates/ui/Cargo.toml"}));
}

// The root manifest uses CRLF line endings and is both a package and the workspace. xtask has a
// version of its own that happens to read the same, so only its requirement on ferrous changes.
TEST_F(CargoWorkspace, ARootPackageAndAMemberThatDependsOnIt)
{
    REQUIRE_CARGO();
    m_dir.write(
        "Cargo.toml",
        "[package]\r\nname = \"ferrous\"\r\nversion = \"1.4.2\"\r\nedition = \"2021\"\r\n\r\n"
        "[workspace]\r\nmembers = [\"xtask\"]\r\n");
    m_dir.write("src/lib.rs", "");
    crate("xtask",
          "[package]\nname = \"xtask\"\nversion = \"1.4.2\"\nedition = \"2021\"\n\n"
          "[dependencies.ferrous]\npath = \"..\"\nversion = \"1.4.2\"\n");
    ASSERT_EQ(cargo("generate-lockfile"), "");
    const std::string lock = m_dir.read("Cargo.lock");

    EXPECT_EQ(bump("patch"),
              "→ Bumping version...\n  ✓ Updated: xtask/Cargo.toml\n  ✓ Updated: Cargo.lock\n"
              "  ✓ 1.4.2 → 1.4.3\n");
    EXPECT_EQ(cargo("metadata --locked --format-version 1"), "");
    EXPECT_EQ(m_dir.read("xtask/Cargo.toml"),
              "[package]\nname = \"xtask\"\nversion = \"1.4.2\"\nedition = \"2021\"\n\n"
              "[dependencies.ferrous]\npath = \"..\"\nversion = \"1.4.3\"\n");
    const std::string old_entry = "name = \"ferrous\"\nversion = \"1.4.2\"";
    std::string expected_lock = lock;
    expected_lock.replace(lock.find(old_entry), old_entry.size(),
                          "name = \"ferrous\"\nversion = \"1.4.3\"");
    EXPECT_EQ(m_dir.read("Cargo.lock"), expected_lock);
}

TEST_F(CargoWorkspace, PathDependenciesInsideTheRootAreMembersToo)
{
    REQUIRE_CARGO();
    // Cargo makes every path dependency of a package of the workspace a member when its
    // folder lies inside the root: here crates/cli (through [workspace.dependencies]),
    // crates/core (from the listed member) and crates/util (from crates/core). The crate
    // outside the root stays what it is, though its version reads the same.
    const TempDir outside;
    // A separate TempDir, so this crate's folder lies outside the workspace root.
    outside.write("Cargo.toml", "[package]\nname = \"outside\"\nversion = \"0.9.4\"\n");
    outside.write("src/lib.rs", "");
    const std::string root =
        "[package]\nname = \"ferrous\"\nversion.workspace = true\nedition = \"2021\"\n\n"
        "[dependencies]\nferrous-cli = { workspace = true }\n\n"
        "[workspace]\nmembers = [\"app\"]\n\n"
        "[workspace.package]\nversion = \"0.9.4\"\n\n"
        "[workspace.dependencies]\n"
        "ferrous-cli = { path = \"crates/cli\", version = \"0.9.4\" }\n";
    const std::string app = inheriting_crate(
        "ferrous-app", fmt::format("\n[dependencies]\n"
                                   "ferrous-core = {{ path = \"../crates/core\", version = "
                                   "\"0.9.4\" }}\n"
                                   "outside = {{ path = \"{}\", version = \"0.9.4\" }}\n",
                                   outside.path().string()));
    const std::string core =
        inheriting_crate("ferrous-core",
                         "\n[dev-dependencies]\nferrous-util = { path = \"../util\", version = "
                         "\"^0.9.4\" }\n");
    m_dir.write("Cargo.toml", root);
    m_dir.write("src/lib.rs", "");
    crate("app", app);
    crate("crates/core", core);
    crate("crates/util", inheriting_crate("ferrous-util"));
    crate("crates/cli", inheriting_crate("ferrous-cli"));
    ASSERT_EQ(cargo("generate-lockfile"), "");
    const std::string outside_entry = "name = \"outside\"\nversion = \"0.9.4\"";
    ASSERT_NE(m_dir.read("Cargo.lock").find(outside_entry), std::string::npos);

    // crates/util and crates/cli only inherit the version and hold no requirement that needs
    // rewriting, so they print no Updated line.
    EXPECT_EQ(bump("minor"),
              "→ Bumping version...\n"
              "  ✓ Updated: app/Cargo.toml\n"
              "  ✓ Updated: crates/core/Cargo.toml\n"
              "  ✓ Updated: Cargo.lock\n"
              "  ✓ 0.9.4 → 0.10.0\n");
    EXPECT_EQ(cargo("metadata --locked --format-version 1"), "");
    EXPECT_EQ(m_dir.read("Cargo.toml"), replace_all(root, "\"0.9.4\"", "\"0.10.0\""));
    // Only the requirement on core changes. The requirement on the outside crate keeps its
    // "0.9.4", and so does that crate's lock entry.
    EXPECT_EQ(m_dir.read("app/Cargo.toml"),
              replace_all(app, "core\", version = \"0.9.4\"", "core\", version = \"0.10.0\""));
    EXPECT_EQ(m_dir.read("crates/core/Cargo.toml"), replace_all(core, "^0.9.4", "^0.10.0"));
    EXPECT_NE(m_dir.read("Cargo.lock").find(outside_entry), std::string::npos);
}

// No cargo is needed here, because only the plan is inspected. vendor/lib is reached from app
// through a path, but it lies in the excluded folder. There is no Cargo.lock, so no lock edit is
// planned.
TEST_F(CargoWorkspace, AnExcludedPathDependencyIsNoMemberUnlessListed)
{
    m_dir.write("crates/core/Cargo.toml", inheriting_crate("core"));
    const std::string vendored =
        "[package]\nname = \"vendored\"\nversion = \"2.0.0\"\n\n"
        "[dependencies]\ncore = { path = \"../../crates/core\", version = \"0.9.4\" }\n";
    m_dir.write("vendor/lib/Cargo.toml", vendored);
    m_dir.write("app/Cargo.toml",
                inheriting_crate("app",
                                 "\n[dependencies]\n"
                                 "vendored = { path = \"../vendor/lib\" }\n"
                                 "core = { path = \"../crates/core\", version = \"0.9.4\" }"
                                 "\n"));
    struct Case {
        std::string members;
        std::vector<std::string> rewritten;
    };
    const std::vector<Case> cases = {
        {"\"app\"", {"Cargo.toml", "app/Cargo.toml"}},
        // A member named literally counts although it lies in an excluded folder.
        {"\"app\", \"vendor/lib\"", {"Cargo.toml", "app/Cargo.toml", "vendor/lib/Cargo.toml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        m_dir.write("Cargo.toml", fmt::format("[workspace]\nmembers = [{}]\nexclude = "
                                              "[\"vendor\"]\n\n[workspace.package]\nversion = "
                                              "\"0.9.4\"\n",
                                              c.members));
        // plan_bump only reads, so each case starts from the same files apart from the rewritten
        // root.
        const BumpPlan plan = plan_bump(BumpType::Minor, "cargo", m_folders);
        std::vector<std::string> rewritten;
        for (const PlannedEdit& edit : plan.edits) {
            rewritten.push_back(edit.path);
        }
        EXPECT_EQ(rewritten, c.rewritten);
        EXPECT_EQ(plan.warnings, std::vector<std::string>{});
    }
}

// The lock write fails after every edit has been planned. All three files keep their text, and no
// Updated line is printed, so nothing is written unless everything can be.
TEST_F(CargoWorkspace, ALockFileThatCannotBeWrittenLeavesTheWholeWorkspaceAsItWas)
{
    const std::string root =
        "[workspace]\nmembers = [\"app\", \"core\"]\n\n[workspace.package]\nversion = \"0.9.4\"\n";
    const std::string app = inheriting_crate(
        "app", "\n[dependencies]\ncore = { path = \"../core\", version = \"0.9.4\" }\n");
    const std::string lock =
        "version = 3\n\n[[package]]\nname = \"app\"\nversion = \"0.9.4\"\n\n"
        "[[package]]\nname = \"core\"\nversion = \"0.9.4\"\n";
    m_dir.write("Cargo.toml", root);
    m_dir.write("app/Cargo.toml", app);
    m_dir.write("core/Cargo.toml", inheriting_crate("core"));
    m_dir.write("Cargo.lock", lock);
    // Refused for root too: a file without any write permission is not replaced.
    fs::permissions("Cargo.lock", fs::perms::owner_read | fs::perms::group_read);

    auto [output, error] =
        testing::captured_outcome([&] { run_bump("minor", m_config, false, m_folders); });
    EXPECT_EQ(output, "→ Bumping version...\n");
    // The expected mode matches the owner_read | group_read permissions set above.
    EXPECT_EQ(error, "Failed to write Cargo.lock | " + testing::read_only_refusal(0440));
    EXPECT_EQ(m_dir.read("Cargo.toml"), root);
    EXPECT_EQ(m_dir.read("app/Cargo.toml"), app);
    EXPECT_EQ(m_dir.read("Cargo.lock"), lock);

    // So that a second try, once the lock may be written, bumps once.
    fs::permissions("Cargo.lock", fs::perms::owner_write, fs::perm_options::add);
    // Once the lock is writable, a single bump goes from 0.9.4 to 0.10.0, which shows the failed
    // run left nothing half done.
    EXPECT_EQ(bump("minor"),
              "→ Bumping version...\n  ✓ Updated: app/Cargo.toml\n  ✓ Updated: Cargo.lock\n"
              "  ✓ 0.9.4 → 0.10.0\n");
}

TEST_F(CargoWorkspace, RequirementsNamingTheOldVersionTakeTheNewOneOthersStay)
{
    m_dir.write("Cargo.toml",
                "[package]\nname = \"core\"\nversion = \"0.9.4\"\n\n[workspace]\nmembers = "
                "[\"user\"]\n");
    struct Case {
        std::string requirement;
        std::string after;   // the same when it stays
        bool warns = false;  // it stays and does not allow the new version
    };
    const std::vector<Case> cases = {
        {"0.9.4", "0.10.0"},
        {"^0.9.4", "^0.10.0"},
        {"=0.9.4", "=0.10.0"},
        {"~0.9.4", "~0.10.0"},
        {"= 0.9.4", "= 0.10.0"},
        {">=0.9", ">=0.9"},
        {">=0.9.4", ">=0.9.4"},
        {"0.*", "0.*"},
        {"0.9", "0.9", true},
        {"0.9.40", "0.9.40", true},
        {"0.9.4, <2", "0.9.4, <2", true},
    };
    for (const Case& c : cases) {
        const auto manifest = [&](std::string_view requirement) {
            // core is the workspace crate reached through the path "..". registry-core renames the
            // same package but has no path.
            return fmt::format(
                "[package]\nname = \"user\"\nversion = \"0.1.0\"\n\n[dependencies]\n"
                "core = {{ version = \"{}\", path = \"..\" }}\n"
                "registry-core = {{ package = \"core\", version = \"{}\" }}\n",
                requirement, requirement);
        };
        m_dir.write("user/Cargo.toml", manifest(c.requirement));
        const BumpPlan plan = plan_bump(BumpType::Minor, "cargo", m_folders);
        std::vector<std::string> warnings;
        if (c.warns) {
            warnings.push_back(
                fmt::format("user/Cargo.toml: the requirement \"{}\" of core in "
                            "[dependencies] does not allow 0.10.0; left as written",
                            c.requirement));
        }
        EXPECT_EQ(plan.warnings, warnings) << c.requirement;
        if (c.after == c.requirement) {
            // One edit means only the root manifest was rewritten.
            EXPECT_EQ(plan.edits.size(), 1u) << c.requirement;
            continue;
        }
        // The member's manifest comes after the root's edit.
        ASSERT_EQ(plan.edits.size(), 2u) << c.requirement;
        EXPECT_EQ(plan.edits[1].path, "user/Cargo.toml");
        // The registry dependency of the same name is no crate of the workspace.
        EXPECT_EQ(plan.edits[1].text,
                  replace_all(manifest(c.requirement), fmt::format("\"{}\", path", c.requirement),
                              fmt::format("\"{}\", path", c.after)))
            << c.requirement;
    }
    // Nothing was written: planning only reads.
    EXPECT_NE(m_dir.read("Cargo.toml").find("\"0.9.4\""), std::string::npos);
}

// Each case breaks one input. The root version still goes from 1.0.0 to 1.0.1, and the problem is
// printed as a ⚠ line.
TEST_F(CargoWorkspace, BadInputGivesAWarningAndTheRestIsStillDone)
{
    const std::string good_lock =
        "version = 3\n\n[[package]]\nname = \"a\"\nversion = \"1.0.0\"\n\n"
        "[[package]]\nname = \"b\"\nversion = \"1.0.0\"\ndependencies = [\n \"a\",\n]\n";
    struct Case {
        std::string what;
        std::string members;
        std::string lock;
        std::string b_manifest;
        std::string warning;
        std::vector<std::string> lock_changes;  // the crates whose lock entry changes
    };
    const std::string b_manifest =
        inheriting_crate("b", "[dependencies]\na = { path = \"../a\", version = \"1.0.0\" }\n");
    const std::vector<Case> cases = {
        {"a member pattern that matches nothing",
         "\"crates/*\", \"plugins/*\"",
         good_lock,
         b_manifest,
         "Cargo.toml: workspace member pattern 'plugins/*' matches no folder",
         {"a", "b"}},
        {"a member without Cargo.toml",
         "\"crates/*\", \"gone\"",
         good_lock,
         b_manifest,
         "gone/Cargo.toml: not found; the workspace member gone was not checked for "
         "requirements on the new version",
         {"a", "b"}},
        {"a lock file with a conflict",
         "\"crates/*\"",
         "<<<<<<< HEAD\n" + good_lock + "=======\n>>>>>>> theirs\n",
         b_manifest,
         "Cargo.lock: left unchanged, line 1, column 1: Error while parsing root table: "
         "expected keys, tables, whitespace or comments, saw '<'",
         {}},
        {"a lock file listing a crate twice",
         "\"crates/*\"",
         good_lock + "\n[[package]]\nname = \"a\"\nversion = \"0.9.0\"\n",
         b_manifest,
         "Cargo.lock: left unchanged, it lists the workspace crate a more than once",
         {}},
        {"a member that is no TOML",
         "\"crates/*\"",
         good_lock,
         "[package\nname = \"b\"\n",
         "crates/b/Cargo.toml: left unchanged, line 1, column 9: Error while parsing table "
         "header: expected ']', saw '\\n'",
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's crates so that none of its files remain.
        fs::remove_all(m_dir.path() / "crates");
        m_dir.write("Cargo.toml", fmt::format("[workspace]\nmembers = [{}]\n\n[workspace.package]\n"
                                              "version = \"1.0.0\"\n",
                                              c.members));
        m_dir.write("crates/a/Cargo.toml", inheriting_crate("a"));
        m_dir.write("crates/b/Cargo.toml", c.b_manifest);
        m_dir.write("Cargo.lock", c.lock);
        const std::string output = bump("patch");
        EXPECT_NE(output.find("  ⚠ " + c.warning + "\n"), std::string::npos) << output;
        EXPECT_NE(m_dir.read("Cargo.toml").find("version = \"1.0.1\""), std::string::npos);
        std::string expected_lock = c.lock;
        for (const std::string& name : c.lock_changes) {
            // Raises the last digit after "1.0." to 1 for each listed crate. When the list is
            // empty, the lock is expected to be unchanged.
            const std::string entry = "name = \"" + name + "\"\nversion = \"1.0.";
            expected_lock.replace(expected_lock.find(entry) + entry.size(), 1, "1");
        }
        EXPECT_EQ(m_dir.read("Cargo.lock"), expected_lock);
        // b's requirement on a is rewritten in every case except the one where b's manifest cannot
        // be parsed, which is left byte for byte.
        if (c.b_manifest == b_manifest) {
            EXPECT_EQ(m_dir.read("crates/b/Cargo.toml"),
                      replace_all(b_manifest, "\"1.0.0\"", "\"1.0.1\""));
        } else {
            EXPECT_EQ(m_dir.read("crates/b/Cargo.toml"), c.b_manifest);
        }
    }
}

TEST_F(CargoWorkspace, ARealWorkspaceChangesOnlyItsVersionTexts)
{
    TROVELA_REQUIRE_REAL_FIXTURES(
        "that a bump of a real workspace manifest (iced: [workspace.package] version, path "
        "dependencies in [workspace.dependencies], a CRLF member manifest) changes nothing but "
        "version texts");
    testing::copy_real_fixture("cargo/iced-rs__iced.toml", "Cargo.toml");
    // Its pre-release version is one the bump does not take; the rest stays as published.
    const std::string root = replace_all(m_dir.read("Cargo.toml"), "0.15.0-dev", "0.15.0");
    m_dir.write("Cargo.toml", root);
    for (const char* member : {"beacon", "core", "debug", "devtools", "futures", "graphics",
                               "highlighter", "program", "renderer", "runtime", "selector", "test",
                               "tester", "tiny_skia", "wgpu", "widget", "winit"}) {
        m_dir.write(std::string(member) + "/Cargo.toml",
                    inheriting_crate(std::string("iced_") + member));
    }
    fs::create_directories("examples/paint");
    testing::copy_real_fixture("cargo/iced-rs__iced__examples_paint.toml",
                               "examples/paint/Cargo.toml");
    const std::string paint = m_dir.read("examples/paint/Cargo.toml");

    EXPECT_EQ(bump("minor"), "→ Bumping version...\n  ✓ 0.15.0 → 0.16.0\n");
    // [workspace.package] and the 18 path dependencies of [workspace.dependencies].
    const std::string expected = replace_all(root, "\"0.15.0\"", "\"0.16.0\"");
    size_t rewritten = 0;
    // Counts the occurrences, so the check fails if the fixture's text ever holds a different
    // number of them.
    for (size_t at = expected.find("\"0.16.0\""); at != std::string::npos;
         at = expected.find("\"0.16.0\"", at + 1)) {
        ++rewritten;
    }
    EXPECT_EQ(rewritten, 19u);
    EXPECT_EQ(m_dir.read("Cargo.toml"), expected);
    EXPECT_EQ(m_dir.read("examples/paint/Cargo.toml"), paint);
}

TEST_F(CargoWorkspace, ARealWorkspaceReachesCratesItDoesNotListThroughPathDependencies)
{
    TROVELA_REQUIRE_REAL_FIXTURES(
        "that the crates a real workspace (nushell) reaches only through path dependencies, "
        "nu-path from the root package and nu-glob from a member, take the new version");
    testing::copy_real_fixture("cargo/nushell__nushell.toml", "Cargo.toml");
    const std::string root = m_dir.read("Cargo.toml");
    // Every listed member is written as an inheriting crate. One of them also gets a path
    // dependency on a crate that the members list leaves out.
    for (const std::string& member : parse_cargo_manifest(root).members) {
        const std::string name = fs::path(member).filename().string();
        m_dir.write(member + "/Cargo.toml",
                    name == "nu-command"
                        ? inheriting_crate(name,
                                           "\n[dependencies]\nnu-glob = { path = "
                                           "\"../nu-glob\", version = \"0.114.2\" }\n")
                        : inheriting_crate(name));
    }
    m_dir.write("crates/nu-path/Cargo.toml", inheriting_crate("nu-path"));
    m_dir.write("crates/nu-glob/Cargo.toml", inheriting_crate("nu-glob"));
    std::string lock = "version = 4\n";
    for (const char* name : {"nu", "nu-command", "nu-glob", "nu-path"}) {
        lock += fmt::format("\n[[package]]\nname = \"{}\"\nversion = \"0.114.2\"\n", name);
    }
    m_dir.write("Cargo.lock", lock);

    // Three edits: the root manifest, the member whose path requirement changes, and the lock,
    // where every entry moves from 0.114.2 to 0.115.0.
    const BumpPlan plan = plan_bump(BumpType::Minor, "cargo", m_folders);
    EXPECT_EQ(plan.warnings, std::vector<std::string>{});
    ASSERT_EQ(plan.edits.size(), 3u);
    EXPECT_EQ(plan.edits[1].path, "crates/nu-command/Cargo.toml");
    EXPECT_NE(plan.edits[1].text.find("nu-glob = { path = \"../nu-glob\", version = \"0.115.0\""),
              std::string::npos);
    EXPECT_EQ(plan.edits[2].path, "Cargo.lock");
    EXPECT_EQ(plan.edits[2].text, replace_all(lock, "0.114.2", "0.115.0"));
}

// The offset, when present, is the byte index of the requirement's first character in the raw
// text. The check compares the character after the value with the one before it, so the opening
// and closing quote must match. Escaped and multi-line strings get no offset. Table names are
// stored with the quotes of target.'cfg(windows)' removed.
TEST(CargoToml, FindsTheBytesOfEachRequirement)
{
    const std::string text =
        "\xEF\xBB\xBF[dependencies]\r\n"
        "a = { path = \"../c\xC3\xB6re\", version = \"0.9.4\" }\r\n"
        "b = { path = \"../b\", version = '^0.9.4' }\r\n"
        "c = { path = \"../c\", version = \"\\u0030.9.4\" }\r\n"
        "d = { path = \"../d\", version = \"\"\"0.9.4\"\"\" }\r\n"
        "[target.'cfg(windows)'.dev-dependencies.e]\r\n"
        "path = \"../e\"\r\n"
        "version = \"~0.9.4\"\r\n";
    const CargoManifest manifest = parse_cargo_manifest(text);
    struct Expected {
        std::string table;
        std::string key;
        std::string requirement;
        bool in_place;  // false: escapes or a multi-line string, never rewritten
    };
    const std::vector<Expected> expected = {
        {"dependencies", "a", "0.9.4", true},
        {"dependencies", "b", "^0.9.4", true},
        {"dependencies", "c", "0.9.4", false},
        {"dependencies", "d", "0.9.4", false},
        {"target.cfg(windows).dev-dependencies", "e", "~0.9.4", true},
    };
    ASSERT_EQ(manifest.dependencies.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const CargoDependency& found = manifest.dependencies[i];
        SCOPED_TRACE(found.key);
        EXPECT_EQ(found.table, expected[i].table);
        EXPECT_EQ(found.key, expected[i].key);
        ASSERT_TRUE(found.requirement);
        EXPECT_EQ(found.requirement->value, expected[i].requirement);
        ASSERT_EQ(found.requirement->offset.has_value(), expected[i].in_place);
        if (expected[i].in_place) {
            EXPECT_EQ(text.substr(*found.requirement->offset, expected[i].requirement.size() + 1),
                      expected[i].requirement + text[*found.requirement->offset - 1]);
        }
    }
}

// For each real manifest, the version is taken from the package, or else from the workspace. The
// test then compares the offset found by find_cargo_version with the one from
// parse_cargo_manifest.
TEST(CargoToml, RealManifestsAreReadAndTheirVersionIsWhereTheBumpFindsIt)
{
    TROVELA_REQUIRE_REAL_FIXTURES(
        "that every real Cargo.toml parses as TOML and that its version string stands where the "
        "bump's own reader finds the version");
    const TempDir dir;
    size_t with_version = 0;
    for (const auto& entry : fs::directory_iterator(testing::real_fixtures_dir() / "cargo")) {
        SCOPED_TRACE(entry.path().filename().string());
        const fs::path copy = dir.path() / "Cargo.toml";
        testing::copy_real_fixture("cargo/" + entry.path().filename().string(), copy);
        CargoManifest manifest;
        ASSERT_NO_THROW(manifest = parse_cargo_manifest(dir.read("Cargo.toml")));
        const auto version =
            manifest.package_version ? manifest.package_version : manifest.workspace_version;
        if (!version || !version->offset) {
            continue;
        }
        try {
            EXPECT_EQ(find_cargo_version(copy).offset, *version->offset);
            ++with_version;
        } catch (const Error&) {
            // A pre-release version: the bump refuses it before any of this matters.
        }
    }
    // At least five manifests must reach the comparison, so the loop cannot pass by skipping all
    // of them.
    EXPECT_GE(with_version, 5u);
}

}  // namespace
}  // namespace trovela
