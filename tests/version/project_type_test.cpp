/*
 * Tests parsing project-type JSON, finding definitions in a user folder before a system folder,
 * merging a type with the parents it extends, choosing the default bump kind, the built-in table
 * used for names without definitions, and where the two type folders lie. `ProjectTypeLoading`
 * keeps a temporary folder with `user/` and `system/` subfolders and hands them to the loaders as
 * `TypeFolders`. `load_failure` turns a failed load into its message, empty when the load
 * succeeds.
 */
#include "version/project_type.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/process/platform.hpp"
#include "support/capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

std::string load_failure(std::string_view name, const TypeFolders& folders)
{
    return testing::failure_text([&] { (void)load_project_type(name, folders); });
}

// Unknown members are ignored, and a member that is not given, such as the primary's `path_glob`,
// stays empty.
TEST(ProjectTypeJson, ReadsEveryMemberWithDefaults)
{
    const ProjectType full = parse_project_type(R"({
        "name": "node", "display_name": "Node", "description": "npm package",
        "extends": "base", "default_bump_type": "minor", "unknown_key": [1, 2],
        "version_format": {"pattern": "X.Y.Z", "has_build_number": true,
                           "build_always_increments": true, "example": "1.2.3"},
        "version_files": {
            "primary": {"path": "package.json", "read_pattern": "\"version\": \"(?<version>[^\"]+)\"",
                        "write_template": "\"version\": \"{version}\""},
            "secondary": [{"path_glob": "packages/*/package.json", "read_pattern": "x",
                           "write_template": "y", "version_format": "semver_only"}]}})");
    EXPECT_EQ(full.name, "node");
    EXPECT_EQ(full.display_name, "Node");
    EXPECT_EQ(full.description, "npm package");
    EXPECT_EQ(full.extends, "base");
    EXPECT_EQ(full.default_bump_type, "minor");
    ASSERT_TRUE(full.version_format);
    EXPECT_TRUE(full.version_format->has_build_number);
    EXPECT_TRUE(full.version_format->build_always_increments);
    EXPECT_EQ(full.version_format->example, "1.2.3");
    ASSERT_TRUE(full.version_files && full.version_files->primary && full.version_files->secondary);
    EXPECT_EQ(full.version_files->primary->path, "package.json");
    EXPECT_EQ(full.version_files->primary->path_glob, std::nullopt);
    EXPECT_EQ(full.version_files->secondary->at(0).path_glob, "packages/*/package.json");
    EXPECT_EQ(full.version_files->secondary->at(0).version_format, "semver_only");

    // Null stands for "absent" where absent is the default.
    const ProjectType minimal = parse_project_type(
        R"({"name": "n", "display_name": "N", "description": null, "extends": null,
            "version_format": {"pattern": "p", "example": null}, "version_files": null})");
    EXPECT_EQ(minimal.description, std::nullopt);
    // Absent `default_bump_type` becomes "patch", and absent build flags are false.
    EXPECT_EQ(minimal.default_bump_type, "patch");
    EXPECT_FALSE(minimal.version_format->has_build_number);
    EXPECT_FALSE(minimal.version_format->build_always_increments);
    EXPECT_FALSE(minimal.version_files);
}

// Messages name the member by its dotted path and array index. Duplicate keys are refused, and
// null is refused where a string or boolean is required.
TEST(ProjectTypeJson, RefusesMalformedDefinitions)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"display_name": "N"})", "missing member 'name'"},
        {R"({"name": "n"})", "missing member 'display_name'"},
        {R"({"name": "n", "display_name": "N", "name": "m"})", "duplicate member 'name'"},
        {R"({"name": 1, "display_name": "N"})",
         "member 'name' must be a string, found the number 1"},
        {R"({"name": "n", "display_name": "N", "default_bump_type": null})",
         "member 'default_bump_type' must be a string, found null"},
        {R"({"name": "n", "display_name": "N", "version_format": {}})",
         "missing member 'version_format.pattern'"},
        {R"({"name": "n", "display_name": "N", "version_format": {"pattern": "p", "has_build_number": null}})",
         "member 'version_format.has_build_number' must be a boolean, found null"},
        {R"({"name": "n", "display_name": "N", "version_files": {"primary": {"write_template": "t"}}})",
         "missing member 'version_files.primary.read_pattern'"},
        {R"({"name": "n", "display_name": "N", "version_files": {"secondary": [{"read_pattern": "r"}]}})",
         "missing member 'version_files.secondary[0].write_template'"},
        {R"({"name": "n", "display_name": "N", "version_files": {"secondary": {}}})",
         "member 'version_files.secondary' must be an array, found an object"},
        {R"(["n", "N"])", "the top-level value must be an object, found an array"},
    };
    // Every text must throw `Error`; a parse that succeeds is reported as a failure with its text.
    for (const auto& [text, expected] : cases) {
        try {
            (void)parse_project_type(text);
            ADD_FAILURE() << text;
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), expected);
        }
    }
}

// `m_folders` is declared after `m_dir`, so the temporary folder exists when its paths are taken.
class ProjectTypeLoading : public ::testing::Test {
protected:
    void user(const std::string& file, std::string_view text) { m_dir.write("user/" + file, text); }
    void system(const std::string& file, std::string_view text)
    {
        m_dir.write("system/" + file, text);
    }

    TempDir m_dir;
    TypeFolders m_folders{m_dir.path() / "user", m_dir.path() / "system"};
};

// A complete primary entry, spliced into the `version_files` object of the definitions below.
constexpr std::string_view kPrimary = R"json("primary": {"path": "v.txt",
    "read_pattern": "(?<version>.+)", "write_template": "{version}"})json";

// A secondary entry with the given path and placeholder pattern and template, so merged lists can
// be checked by path.
std::string entry(std::string_view path)
{
    return R"({"path": ")" + std::string(path) +
           R"(", "read_pattern": "r", "write_template": "w"})";
}

// The name "cargo+iss" is looked up as the file `cargo-iss.json`; a user definition hides the
// system one.
TEST_F(ProjectTypeLoading, SearchesTheUserFolderFirst)
{
    system("cargo-iss.json", R"({"name": "sys", "display_name": "S"})");
    EXPECT_EQ(load_project_type("cargo+iss", m_folders).name, "sys");
    user("cargo-iss.json", R"({"name": "usr", "display_name": "U"})");
    EXPECT_EQ(load_project_type("cargo+iss", m_folders).name, "usr");

    // A broken user file is a failure; the system folder is not tried.
    user("cargo-iss.json", R"({"name": "usr"})");
    EXPECT_EQ(load_failure("cargo+iss", m_folders),
              "Failed to parse project type JSON: " +
                  (m_dir.path() / "user" / "cargo-iss.json").string() +
                  " | missing member 'display_name'");
    // The non-throwing loader returns an empty result for the same broken file.
    EXPECT_FALSE(try_load_project_type("cargo+iss", m_folders));

    user("bad.json", "{\"name\": \"\xFF\"}");
    EXPECT_EQ(load_failure("bad", m_folders),
              "Failed to read project type file: " + (m_dir.path() / "user" / "bad.json").string() +
                  " | stream did not contain valid UTF-8");

    // The not-found message lists each folder searched, user first.
    const std::string not_found = "Project type 'nope' not found. Looked in:\n  - " +
                                  (m_dir.path() / "user").string() + "\n  - " +
                                  (m_dir.path() / "system").string();
    EXPECT_EQ(load_failure("nope", m_folders), not_found);
    // Without a user folder, the message names the three variables that could have given one.
    EXPECT_EQ(load_failure("nope", {std::nullopt, m_dir.path() / "system"}),
              "Project type 'nope' not found. Looked in:\n  - (no user folder: APPDATA, "
              "XDG_CONFIG_HOME and HOME are all unset)\n  - " +
                  (m_dir.path() / "system").string());
}

// Names that climb out with `..` or are absolute are refused even though the file exists. A
// subfolder inside the type folder is allowed, and `extends` follows the same rule.
TEST_F(ProjectTypeLoading, NeverLooksOutsideTheTypeFolders)
{
    m_dir.write("elsewhere/evil.json", R"({"name": "evil", "display_name": "E"})");
    user("ok.json", R"({"name": "ok", "display_name": "O", "extends": "../elsewhere/evil"})");
    user("group/inner.json", R"({"name": "inner", "display_name": "I"})");
    EXPECT_EQ(load_project_type("group/inner", m_folders).name, "inner");
    EXPECT_FALSE(try_load_project_type("../elsewhere/evil", m_folders));
    EXPECT_FALSE(try_load_project_type("group/../../elsewhere/evil", m_folders));
    EXPECT_FALSE(try_load_project_type((m_dir.path() / "elsewhere/evil").string(), m_folders));
    EXPECT_NE(load_failure("ok", m_folders).find("Project type '../elsewhere/evil' not found"),
              std::string::npos);
}

// Name and display name stay the child's own. Description, format and files come from the parent,
// and `extends` is cleared once resolved.
TEST_F(ProjectTypeLoading, MergesParentsFieldByField)
{
    system("base.json", R"({"name": "base", "display_name": "Base", "description": "from base",
        "default_bump_type": "minor", "version_format": {"pattern": "base", "has_build_number": true},
        "version_files": {)" +
                            std::string(kPrimary) + R"(, "secondary": [)" + entry("b1") + "," +
                            entry("b2") + "]}}");
    // No version_files of its own: the parent's whole; "patch" stated explicitly still
    // yields the parent's default.
    user("child.json", R"({"name": "child", "display_name": "Child", "extends": "base",
        "default_bump_type": "patch"})");
    const ProjectType child = load_project_type("child", m_folders);
    EXPECT_EQ(child.name, "child");
    EXPECT_EQ(child.display_name, "Child");
    EXPECT_EQ(child.description, "from base");
    EXPECT_EQ(child.extends, std::nullopt);
    EXPECT_EQ(child.default_bump_type, "minor");
    EXPECT_EQ(child.version_format->pattern, "base");
    EXPECT_EQ(child.version_files->primary->path, "v.txt");
    EXPECT_EQ(child.version_files->secondary->size(), 2u);

    // Only secondary entries: the parent's primary, the parent's entries then its own.
    // A chain of three resolves from the top.
    user("mid.json", R"({"name": "mid", "display_name": "Mid", "extends": "base",
        "description": "mine", "default_bump_type": "major",
        "version_format": {"pattern": "mid"}, "version_files": {"secondary": [)" +
                         entry("m1") + "]}}");
    user("leaf.json", R"({"name": "leaf", "display_name": "Leaf", "extends": "mid",
        "version_files": {"secondary": [)" +
                          entry("l1") + "]}}");
    // The leaf takes description, bump kind and format from `mid`, and the primary from `base`;
    // the secondary lists are joined oldest ancestor first: b1, b2, m1, l1.
    const ProjectType leaf = load_project_type("leaf", m_folders);
    EXPECT_EQ(leaf.description, "mine");
    EXPECT_EQ(leaf.default_bump_type, "major");
    EXPECT_EQ(leaf.version_format->pattern, "mid");
    EXPECT_FALSE(leaf.version_format->has_build_number);  // the format is taken whole
    EXPECT_EQ(leaf.version_files->primary->path, "v.txt");
    std::vector<std::string> paths;
    for (const VersionFile& file : *leaf.version_files->secondary) {
        paths.push_back(*file.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"b1", "b2", "m1", "l1"}));
}

// Each parent failure is wrapped with the file that extends it and joined with " | ", ending with
// the loop listed from its start back to the repeated name.
TEST_F(ProjectTypeLoading, StopsInheritanceLoopsAndFailingParents)
{
    user("a.json", R"({"name": "a", "display_name": "A", "extends": "b"})");
    user("b.json", R"({"name": "b", "display_name": "B", "extends": "a"})");
    user("self.json", R"({"name": "self", "display_name": "S", "extends": "self"})");
    user("orphan.json", R"({"name": "o", "display_name": "O", "extends": "missing"})");
    const std::string a = (m_dir.path() / "user" / "a.json").string();
    const std::string b = (m_dir.path() / "user" / "b.json").string();
    EXPECT_EQ(load_failure("a", m_folders), "Failed to load parent type 'b' of " + a +
                                                " | Failed to load parent type 'a' of " + b +
                                                " | Project type inheritance loops: a -> b -> a");
    EXPECT_NE(load_failure("self", m_folders).find("loops: self -> self"), std::string::npos);
    EXPECT_NE(load_failure("orphan", m_folders).find("Project type 'missing' not found"),
              std::string::npos);
}

// Only a "build" request is replaced by the type's default. A type with a build number keeps
// "build" even when its default is major. The cargo built-ins give patch; flutter and the unknown
// "Cargo" give build. Other requests, including "Build", pass through unchanged.
TEST_F(ProjectTypeLoading, ChoosesTheDefaultBumpKind)
{
    user("minor.json", R"({"name": "m", "display_name": "M", "default_bump_type": "minor"})");
    user("plain.json", R"({"name": "p", "display_name": "P"})");
    user("builds.json", R"({"name": "b", "display_name": "B", "default_bump_type": "major",
        "version_format": {"pattern": "p", "has_build_number": true}})");
    user("nobuild.json", R"({"name": "b", "display_name": "B", "default_bump_type": "major",
        "version_format": {"pattern": "p"}})");
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"build", "minor", "minor"},     {"build", "plain", "patch"},
        {"build", "builds", "build"},    {"build", "nobuild", "major"},
        {"build", "cargo", "patch"},     {"build", "cargo+iss", "patch"},
        {"build", "cargo-iss", "patch"}, {"build", "flutter", "build"},
        {"build", "Cargo", "build"},     {"minor", "cargo", "minor"},
        {"Build", "cargo", "Build"},     {"major", "builds", "major"},
    };
    for (const auto& [requested, type, expected] : cases) {
        EXPECT_EQ(effective_bump_type(requested, type, m_folders), expected)
            << requested << " " << type;
    }
}

// Only the three exact cargo names map to Cargo.toml; any other name, even empty, differently
// cased or with a trailing space, maps to pubspec.yaml.
TEST(ProjectTypes, BuiltInTable)
{
    for (const char* cargo : {"cargo", "cargo+iss", "cargo-iss"}) {
        EXPECT_EQ(builtin_version_file(cargo), "Cargo.toml");
        EXPECT_EQ(builtin_version_kind(cargo), "cargo");
    }
    for (const char* other : {"flutter", "Cargo", "cargo ", "", "node"}) {
        EXPECT_EQ(builtin_version_file(other), "pubspec.yaml");
        EXPECT_EQ(builtin_version_kind(other), "pubspec");
    }
    EXPECT_TRUE(builtin_updates_installer_scripts("cargo+iss"));
    EXPECT_TRUE(builtin_updates_installer_scripts("cargo-iss"));
    EXPECT_FALSE(builtin_updates_installer_scripts("cargo"));
}

// APPDATA wins over XDG_CONFIG_HOME, which wins over HOME with `.config`; an empty APPDATA counts
// as absent, and with none of the three there is no user folder.
TEST(ProjectTypes, UserFolderFollowsTheEnvironment)
{
    ScopedEnv appdata("APPDATA", "/a");
    ScopedEnv config_home("XDG_CONFIG_HOME", "/x");
    ScopedEnv home("HOME", "/h");
    EXPECT_EQ(user_types_dir(), fs::path("/a/trovela/types"));
    ScopedEnv empty_appdata("APPDATA", "");
    EXPECT_EQ(user_types_dir(), fs::path("/x/trovela/types"));
    ScopedEnv no_config_home("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(user_types_dir(), fs::path("/h/.config/trovela/types"));
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(user_types_dir(), std::nullopt);
}

TEST(ProjectTypes, SystemFolderLiesBesideTheExecutable)
{
    // The test binary has no "types" folder beside it: the installed folder is taken, under
    // share/ beside bin/ on POSIX, under %ProgramFiles% on Windows.
    const fs::path folder = executable_path().parent_path();
    // On POSIX the expected folder is reached by climbing out of the executable's folder, then
    // `share/`.
    const fs::path installed =
        kHostPlatform == Platform::windows
            ? fs::path(env_value("ProgramFiles").value_or("C:\\Program Files")) / "trovela/types"
            : folder / "../share/trovela/types";
    // Both sides are normalised, so `bin/../share` compares equal to the resolved path.
    EXPECT_EQ(system_types_dir(), installed.lexically_normal());
}

}  // namespace
}  // namespace trovela
