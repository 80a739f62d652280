/*
 * Tests load_config, which reads a main config file with variables expanded, overlays a local file
 * beside it, records unset variables and keeps a .gitignore entry for the local file. Overlay
 * tests start from kMain and check which local values replace it; failure tests compare the chain
 * of messages an Error carries; the GitignoreUpkeep fixture runs loads inside a temporary folder
 * and captures what they print.
 */
#include "config/loader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/error.hpp"
#include "support/capture.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::ScopedChdir;
using testing::ScopedEnv;
using testing::TempDir;

// A complete main file with every section set, so overlay tests can see which values the local
// file changes.
constexpr const char* kMain = R"(project:
  name: App
  apk_naming: "{name}.apk"
upload:
  host: main.example.com
  port: 2200
  username: main-user
  remote_dir: builds
discord:
  webhooks: [https://main.example/hook]
  embed_title: Main title
stowline:
  api_url: https://main.example/api
  api_key: main-key
flavors:
  prod: {build_commands: [make], output_paths: [a]}
git:
  enabled: false
)";

// The messages of the Error that load_config throws, outermost context first, or an empty list
// when loading succeeds.
std::vector<std::string> chain_of(const std::filesystem::path& path)
{
    try {
        load_config(path);
    } catch (const Error& error) {
        return error.chain();
    }
    return {};
}

TEST(LocalConfigPath, IsBesideTheMainFile)
{
    // The local name puts .local before the last extension only, so a.b.json becomes
    // a.b.local.json; a name with no extension gets .local.yaml appended.
    EXPECT_EQ(local_config_path("trovela.yaml"), "trovela.local.yaml");
    EXPECT_EQ(local_config_path("conf/app.yml"), "conf/app.local.yml");
    EXPECT_EQ(local_config_path("settings"), "settings.local.yaml");
    EXPECT_EQ(local_config_path("/etc/x/a.b.json"), "/etc/x/a.b.local.json");
}

TEST(LoadConfig, ExpandsVariablesInTheMainFile)
{
    const TempDir dir;
    dir.write(
        "trovela.yaml",
        "project: {name: A}\nupload: {host: h, username: u, password: \"${SFTP_PASSWORD}\"}\n");
    {
        const ScopedEnv password("SFTP_PASSWORD", "from-env");
        EXPECT_EQ(load_config(dir.path() / "trovela.yaml").upload->password, "from-env");
    }
    // With the variable unset the reference stays in the value and its name lands in
    // unset_variables.
    const ScopedEnv password("SFTP_PASSWORD", nullptr);
    const Config config = load_config(dir.path() / "trovela.yaml");
    EXPECT_EQ(config.upload->password, "${SFTP_PASSWORD}");
    EXPECT_EQ(config.unset_variables, std::vector<std::string>{"SFTP_PASSWORD"});
}

TEST(LoadConfig, NotesUnsetVariablesOfBothFilesButNoneFromAValue)
{
    const TempDir dir;
    // This .gitignore already covers the local file, so the load leaves it as it is.
    dir.write(".gitignore", "*.local.yaml\n");
    dir.write("trovela.yaml",
              "# ${TROVELA_T_IN_COMMENT}\nproject: {name: '${TROVELA_T_NAME}'}\n"
              "upload: {host: h, username: '${TROVELA_T_USER}'}\n");
    dir.write("trovela.local.yaml", "upload: {password: '${TROVELA_T_LOCAL}${TROVELA_T_NAME}'}\n");
    const ScopedEnv comment("TROVELA_T_IN_COMMENT", nullptr);
    const ScopedEnv name("TROVELA_T_NAME", nullptr);
    const ScopedEnv user("TROVELA_T_USER", "a${TROVELA_T_INSIDE}b");
    const ScopedEnv inside("TROVELA_T_INSIDE", nullptr);
    const ScopedEnv local("TROVELA_T_LOCAL", nullptr);
    // TROVELA_T_IN_COMMENT is not noted since it sits in a comment, TROVELA_T_INSIDE not since it
    // only appears inside another variable's value, and TROVELA_T_NAME only once though both files
    // use it; main-file names come before local ones.
    EXPECT_EQ(load_config(dir.path() / "trovela.yaml").unset_variables,
              (std::vector<std::string>{"TROVELA_T_NAME", "TROVELA_T_LOCAL"}));
}

TEST(LoadConfig, OverlayReplacesValuesOfTheRightTypeOnly)
{
    const TempDir dir;
    dir.write(".gitignore", "*.local.yaml\n");
    dir.write("trovela.yaml", kMain);
    dir.write("trovela.local.yaml", R"(
upload:
  password: 123456
  port: "22"
discord:
  webhooks: "https://single.example/hook"
  embed_color: 16711680
  include_commits: true
project:
  name: Local name
  output_naming: ignored.apk
  bundle_id: com.local
stowline:
  api_key: local-key
  chunk_size: -5
  create_as_draft: yes
flavors:
  dev: {build_commands: [x], output_paths: [y]}
git:
  enabled: true
)");
    const Config config = load_config(dir.path() / "trovela.yaml");
    // The overlay changes only the keys it gives with the right type: password 123456 is taken as
    // text, but the quoted port, the single webhook string, a negative chunk_size and
    // create_as_draft: yes are dropped, leaving the main value or the default.
    EXPECT_EQ(config.upload->host, "main.example.com");
    EXPECT_EQ(config.upload->port, 2200);
    EXPECT_EQ(config.upload->username, "main-user");
    EXPECT_EQ(config.upload->remote_dir, "builds");
    EXPECT_EQ(config.upload->password, "123456");
    EXPECT_EQ(config.discord->webhooks, std::vector<std::string>{"https://main.example/hook"});
    EXPECT_EQ(config.discord->embed_color, 16711680u);
    EXPECT_TRUE(config.discord->include_commits);
    EXPECT_EQ(config.discord->embed_title, "Main title");
    EXPECT_EQ(config.project.name, "Local name");
    // output_naming in the overlay is ignored; only apk_naming renames the output, as the next
    // test shows.
    EXPECT_EQ(config.project.output_naming, "{name}.apk");
    EXPECT_EQ(config.project.bundle_id, "com.local");
    EXPECT_EQ(config.stowline->api_key, "local-key");
    EXPECT_EQ(config.stowline->chunk_size, 10485760u);  // the default, 10 MiB
    EXPECT_FALSE(config.stowline->create_as_draft);
    // Flavors and git.enabled stay as in the main file even though the overlay sets them.
    EXPECT_EQ(config.flavors.size(), 1u);
    EXPECT_FALSE(config.git->enabled);
}

TEST(LoadConfig, OverlayListsKeepTheirScalarItemsAndNamingComesFromApkNaming)
{
    const TempDir dir;
    dir.write(".gitignore", "trovela.local.yaml\n");
    dir.write("trovela.yaml", kMain);
    dir.write("trovela.local.yaml",
              "discord:\n  webhooks: [https://a, {x: 1}, ~, https://b]\nproject:\n  apk_naming: "
              "local.apk\nupload: 7\n");
    const Config config = load_config(dir.path() / "trovela.yaml");
    // Mapping and null items are dropped from an overlay list while the text items keep their
    // order, and a scalar where the upload mapping belongs changes nothing.
    EXPECT_EQ(config.discord->webhooks, (std::vector<std::string>{"https://a", "https://b"}));
    EXPECT_EQ(config.project.output_naming, "local.apk");
    EXPECT_EQ(config.upload->host, "main.example.com");
}

TEST(LoadConfig, OverlaySectionMissingFromTheMainFileMustBeComplete)
{
    const TempDir dir;
    dir.write(".gitignore", "*.local.yaml\n");
    dir.write("trovela.yaml", "project: {name: A}\n");
    dir.write("trovela.local.yaml", R"(
upload: {host: local.example.com, username: me}
discord: {embed_title: no webhooks}
stowline: {api_url: https://s.example, chunk_size: "big"}
)");
    // A section absent from the main file is taken from the overlay only when it is complete on
    // its own: upload has its required keys and gets the default port 22, while discord lacks
    // webhooks and stowline has a text chunk_size, so both stay unset.
    const Config config = load_config(dir.path() / "trovela.yaml");
    ASSERT_TRUE(config.upload);
    EXPECT_EQ(config.upload->host, "local.example.com");
    EXPECT_EQ(config.upload->port, 22);
    EXPECT_FALSE(config.discord);
    EXPECT_FALSE(config.stowline);
}

TEST(LoadConfig, FailuresCarryTheirChain)
{
    const TempDir dir;
    const ScopedChdir chdir(dir.path());
    // A failing read gives a context line naming the file, then the system's reason.
    EXPECT_EQ(chain_of("missing.yaml"),
              (std::vector<std::string>{"Failed to read config file: missing.yaml",
                                        "No such file or directory"}));
    // Content that is not valid UTF-8 fails as a read error, not as a parse error.
    dir.write("binary.yaml", "project: {name: \"\xff\"}\n");
    EXPECT_EQ(chain_of("binary.yaml"),
              (std::vector<std::string>{"Failed to read config file: binary.yaml",
                                        "stream did not contain valid UTF-8"}));
    dir.write("trovela.yaml", "project: {name: A}\n");
    dir.write("trovela.local.yaml", "upload: [unclosed\n");
    // The reader's wording for the local syntax error is not fixed here, only that one cause sits
    // under the local context.
    const auto local_parse = chain_of("trovela.yaml");
    ASSERT_EQ(local_parse.size(), 2u);
    EXPECT_EQ(local_parse[0], "Failed to parse local config YAML");
    dir.write("trovela.local.yaml", "upload: {host: a, host: b}\n");
    EXPECT_EQ(chain_of("trovela.yaml"),
              (std::vector<std::string>{"Failed to parse local config YAML",
                                        "upload: duplicate key `host` at line 1, column 19"}));
    // A directory in place of the local file fails on read rather than being skipped.
    std::filesystem::remove("trovela.local.yaml");
    std::filesystem::create_directory("trovela.local.yaml");
    EXPECT_EQ(chain_of("trovela.yaml"),
              (std::vector<std::string>{"Failed to read local config: trovela.local.yaml",
                                        "Is a directory"}));
}

TEST(LoadConfig, RefusesAStrayCommaBetweenDocuments)
{
    const TempDir dir;
    const ScopedChdir chdir(dir.path());
    dir.write(".gitignore", "*.local.yaml\n");
    struct Case {
        std::string main;
        std::string local;
        std::vector<std::string> chain;
    };
    const std::vector<Case> cases = {
        {",",
         "",
         {"Failed to parse config YAML",
          "unexpected `,` outside any list or mapping at line 1, column 1"}},
        {"\xEF\xBB\xBF,",
         "",
         {"Failed to parse config YAML",
          "unexpected `,` outside any list or mapping at line 1, column 1"}},
        {R"({"project": {"name": "A"}},)",
         "",
         {"Failed to parse config YAML",
          "unexpected `,` outside any list or mapping at line 1, column 27"}},
        {"project: {name: A}\n--- ,\n",
         "",
         {"Failed to parse config YAML",
          "unexpected `,` outside any list or mapping at line 2, column 5"}},
        {"project: {name: A}\n",
         R"({"upload": {"password": "x"}},)",
         {"Failed to parse local config YAML",
          "unexpected `,` outside any list or mapping at line 1, column 30"}},
        {"project: {name: A}\n---\nproject: {name: B}\n",
         "",
         {"Failed to parse config YAML",
          "expected one YAML document, found 2 at line 3, column 1"}},
    };
    for (const Case& c : cases) {
        dir.write("trovela.yaml", c.main);
        // Removed each round so a local file from an earlier case never leaks into the next; an
        // empty local text means no local file at all.
        std::filesystem::remove("trovela.local.yaml");
        if (!c.local.empty()) {
            dir.write("trovela.local.yaml", c.local);
        }
        EXPECT_EQ(chain_of("trovela.yaml"), c.chain) << c.main << c.local;
    }
}

TEST(LoadConfig, LocalFileOfNestedAliasesIsCheckedOnce)
{
    const TempDir dir;
    const ScopedChdir chdir(dir.path());
    dir.write(".gitignore", "*.local.yaml\n");
    dir.write("trovela.yaml", "project: {name: A}\nupload: {host: h, username: u}\n");
    std::filesystem::copy_file(std::filesystem::path(TROVELA_SOURCE_DIR) /
                                   "tests/config/fixtures/nested_aliases.local.yaml",
                               "trovela.local.yaml");
    EXPECT_EQ(load_config("trovela.yaml").upload->password, "from-local");
}

TEST(LoadConfig, DuplicateKeysBehindAliasesAreReportedWhereFirstMet)
{
    const TempDir dir;
    const ScopedChdir chdir(dir.path());
    dir.write(".gitignore", "*.local.yaml\n");
    dir.write("trovela.yaml", "project: {name: A}\n");
    struct Case {
        std::string local;
        std::string cause;
    };
    // The path is where the duplicate is first met: an aliased mapping reports under first rather
    // than second, and aliases earlier in the document do not shift the reported path or position.
    const std::vector<Case> cases = {
        {"first: &x {k: 1, k: 2}\nsecond: *x\n", "first: duplicate key `k` at line 1, column 18"},
        {"list: [&x {k: 1}, *x, {k: 1, k: 2}]\n",
         "list[2]: duplicate key `k` at line 1, column 30"},
        {"a: &x [{k: 1}]\nb: [*x, *x]\nc: {d: [{k: 1, k: 2}]}\n",
         "c.d[0]: duplicate key `k` at line 3, column 16"},
    };
    for (const Case& c : cases) {
        dir.write("trovela.local.yaml", c.local);
        EXPECT_EQ(chain_of("trovela.yaml"),
                  (std::vector<std::string>{"Failed to parse local config YAML", c.cause}))
            << c.local;
    }
}

// Each load runs with the temporary folder as current directory and keeps what it printed to
// stderr in notice.
class GitignoreUpkeep : public ::testing::Test {
protected:
    TempDir dir;

    void load(const std::filesystem::path& main = "trovela.yaml")
    {
        const ScopedChdir chdir(dir.path());
        notice = testing::captured_stderr([&] { load_config(main); });
    }

    std::string notice;
};

TEST_F(GitignoreUpkeep, NothingHappensWithoutALocalFile)
{
    dir.write("trovela.yaml", "project: {name: A}\n");
    std::filesystem::create_directory(dir.path() / ".git");
    // Without a local file no .gitignore is made, even in a working tree.
    load();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".gitignore"));
    EXPECT_EQ(notice, "");
}

TEST_F(GitignoreUpkeep, CreatesOneAtTheRootOfAWorkingTree)
{
    dir.write("trovela.yaml", "project: {name: A}\n");
    dir.write("trovela.local.yaml", "{}\n");
    std::filesystem::create_directory(dir.path() / ".git");
    // At a .git root with no .gitignore, one is created holding a header line and the local file's
    // name.
    load();
    EXPECT_EQ(dir.read(".gitignore"),
              "# trovela local config (sensitive data)\ntrovela.local.yaml\n");
    EXPECT_EQ(notice, "  ℹ Created .gitignore with trovela.local.yaml\n");
    // The second load finds the entry it wrote and prints nothing.
    load();
    EXPECT_EQ(notice, "");
}

TEST_F(GitignoreUpkeep, AppendsToTheNearestExistingFileKeepingItsContent)
{
    dir.write("conf/app.yml", "project: {name: A}\n");
    dir.write("conf/app.local.yml", "{}\n");
    dir.write(".gitignore", "build/\r\n*.log");
    std::filesystem::create_directory(dir.path() / ".git");
    load("conf/app.yml");
    // The root .gitignore is used though the config lives in conf/; the entry is the local file's
    // name without its folder, and a missing final newline is added before a blank line and the
    // header.
    EXPECT_EQ(dir.read(".gitignore"),
              "build/\r\n*.log\n\n# trovela local config (sensitive data)\napp.local.yml\n");
    EXPECT_EQ(notice, "  ℹ Added app.local.yml to .gitignore\n");
}

TEST_F(GitignoreUpkeep, LeavesCoveringOrUnreadableFilesAlone)
{
    dir.write("trovela.yaml", "project: {name: A}\n");
    dir.write("trovela.local.yaml", "{}\n");
    // None of these contents is changed and no notice is printed, whether it names the file with
    // padding, a glob or a tab, names another extension, or holds bytes that are not valid UTF-8.
    for (const std::string content :
         {"  *.local.yaml  \n", "trovela.local.*\n", "\ttrovela.local.yaml\n", "*.local.yml\n",
          "keep \xff binary\n"}) {
        dir.write(".gitignore", content);
        load();
        EXPECT_EQ(dir.read(".gitignore"), content);
        EXPECT_EQ(notice, "");
    }
}

TEST_F(GitignoreUpkeep, WalkStopsAtTheCurrentFolderAndKeepsThePermissions)
{
    // A .gitignore above the current folder is never touched.
    dir.write(".gitignore", "other\n");
    dir.write("project/trovela.yaml", "project: {name: A}\n");
    dir.write("project/trovela.local.yaml", "{}\n");
    {
        const ScopedChdir chdir(dir.path() / "project");
        // Loading from inside project/ must not reach the .gitignore in the folder above.
        load_config("trovela.yaml");
    }
    EXPECT_EQ(dir.read(".gitignore"), "other\n");

    ::chmod((dir.path() / ".gitignore").c_str(), 0640);
    dir.write("trovela.yaml", "project: {name: A}\n");
    dir.write("trovela.local.yaml", "{}\n");
    load();
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / ".gitignore").c_str(), &info), 0);
    // Appending keeps the file's 0640 mode rather than replacing it with a default.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.read(".gitignore"),
              "other\n\n# trovela local config (sensitive data)\ntrovela.local.yaml\n");
}

}  // namespace
}  // namespace trovela
