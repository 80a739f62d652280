/*
 * Tests reading and rewriting the version files a project-type definition names, and the rewrite
 * of installer `.iss` scripts. Each test runs in a fresh temporary folder that the fixture makes
 * the working folder, writes the files it needs, calls the version functions, and compares either
 * the result or the failure text. `testing::failure_text` yields an empty string when nothing
 * failed, so one expected value can hold either outcome. `entry` and `with_files` build
 * definitions in memory instead of loading JSON. `InstallerScripts::rewrite` plans the script
 * edits, writes each one and prints it, as a bump does.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/capture.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::captured_stdout;
using testing::ScopedChdir;
using testing::TempDir;

// Builds a version-file entry from a literal path, read pattern and write template, leaving
// `path_glob` and `version_format` at their defaults.
VersionFile entry(std::optional<std::string> path, std::string read_pattern,
                  std::string write_template)
{
    VersionFile file;
    file.path = std::move(path);
    file.read_pattern = std::move(read_pattern);
    file.write_template = std::move(write_template);
    return file;
}

// Wraps the entries in a minimal project type named "t"; with no secondary list given, `secondary`
// stays empty rather than an empty vector.
ProjectType with_files(std::optional<VersionFile> primary,
                       std::optional<std::vector<VersionFile>> secondary = std::nullopt)
{
    ProjectType type;
    type.name = "t";
    type.display_name = "T";
    type.version_files = VersionFiles{std::move(primary), std::move(secondary)};
    return type;
}

// `m_chdir` is constructed after `m_dir`, whose path it needs, and destroyed before it.
class DefinitionFiles : public ::testing::Test {
protected:
    TempDir m_dir;
    ScopedChdir m_chdir{m_dir.path()};
};

// Covers both named-group syntaxes, CRLF line ends, a leading byte-order mark, a line where the
// group is unset, a match across lines, a pattern with no named group, bad versions and a bad
// regex.
TEST_F(DefinitionFiles, ReadsWithAPattern)
{
    struct Case {
        std::string content;
        std::string pattern;
        std::string expected;
    };
    // The not-found message ends with the pattern itself, so the case below appends its own
    // pattern.
    const std::string not_found = "Could not find version in v.txt using pattern: ";
    const std::vector<Case> cases = {
        {"name=x\nversion=1.2.3+4\n", R"(^version=(?<version>.+)$)", "1.2.3+4"},
        {"name=x\r\nversion=1.2.3\r\n", R"(^version=(?P<version>.+)$)", "1.2.3"},
        {"\xEF\xBB\xBFversion=2.0.0\n", R"(^version=(?<version>.+)$)", "2.0.0"},
        // A line where the group takes no part is passed over.
        {"v=none\nv=3.0.0\n", R"(^v=(?:none|(?<version>\d.*))$)", "3.0.0"},
        // No line holds the whole version: one search over the whole text.
        {"{\n  \"version\":\n    \"4.5.6\"\n}\n", R"re("version":\s*"(?<version>[^"]+)")re",
         "4.5.6"},
        {"version=1.2.3\n", R"(^version=(.+)$)", not_found + R"(^version=(.+)$)"},
        {"version=1.2\n", R"(^version=(?<version>.+)$)",
         "Invalid version in v.txt | Invalid version format: '1.2'. Expected: X.Y.Z or X.Y.Z+B"},
        {"version=1.\u0663.0\n", R"(^version=(?<version>.+)$)",
         "Invalid version in v.txt | invalid digit found in string"},
        {"version=1.2.3\n", "(?<version>",
         "Invalid regex pattern: (?<version> | "
         "missing closing parenthesis at offset 11"},
    };
    // Every case rewrites the same `v.txt`, so no case sees an earlier case's content.
    for (const Case& c : cases) {
        m_dir.write("v.txt", c.content);
        std::string outcome;
        // `outcome` is only assigned when the read succeeds; otherwise the failure text is
        // compared instead.
        const std::string failure = testing::failure_text([&] {
            outcome =
                version_text(read_version_with_pattern(std::string("v.txt"), c.pattern).version);
        });
        EXPECT_EQ(failure.empty() ? outcome : failure, c.expected) << c.content;
    }
    // A lone byte that is not valid UTF-8 fails while reading, before the pattern "x" matters.
    m_dir.write("bad.txt", "\xC0");
    EXPECT_EQ(
        testing::failure_text([] { (void)read_version_with_pattern(std::string("bad.txt"), "x"); }),
        "Failed to read file: bad.txt | stream did not contain valid UTF-8");
}

// Only the filled template text changes; the CRLF line ends and the other members stay byte for
// byte.
TEST_F(DefinitionFiles, RewritesThePrimaryFileByItsTemplate)
{
    const std::string json = "{\r\n  \"name\": \"app\",\r\n  \"version\": \"2.1.0\"\r\n}\r\n";
    m_dir.write("package.json", json);
    const std::string read_pattern = R"re("version": "(?<version>[^"]+)")re";
    const ProjectType type =
        with_files(entry("package.json", read_pattern, R"("version": "{version}")"));
    // The current version is read first, and this value fills the template when searching for the
    // text to replace.
    EXPECT_EQ(version_text(read_primary_version(type)), "2.1.0");
    set_primary_version(type, parse_version("2.1.1"));
    EXPECT_EQ(m_dir.read("package.json"),
              "{\r\n  \"name\": \"app\",\r\n  \"version\": \"2.1.1\"\r\n}\r\n");

    // The version is read in its full form but the template text holds only X.Y.Z.
    m_dir.write("about.txt", "# 1.2.3+4\nVERSION = \"1.2.3\"\n");
    // The pattern reads 1.2.3+4 from the comment, but the template is filled with 1.2.3, so only
    // the `VERSION` line matches and becomes 1.2.4; the comment keeps its full form.
    const ProjectType short_form = with_files(
        entry("about.txt", R"((?<version>\d+\.\d+\.\d+\+\d+))", R"(VERSION = "{version}")"));
    set_primary_version(short_form, parse_version("1.2.4+5"));
    EXPECT_EQ(m_dir.read("about.txt"), "# 1.2.3+4\nVERSION = \"1.2.4\"\n");

    // A template the file does not hold: an error, and the file stays.
    const ProjectType wrong =
        with_files(entry("package.json", read_pattern, R"("version" : "{version}")"));
    // The file holds `"version": ` with no space before the colon, so this template is never
    // found; the message shows it filled with the version read, 2.1.1, not the new 2.1.2.
    EXPECT_EQ(testing::failure_text([&] { set_primary_version(wrong, parse_version("2.1.2")); }),
              "Could not find version in primary file package.json\nLooking for: '\"version\" : "
              "\"2.1.1\"' or '\"version\" : \"2.1.1\"'");
    // The failed write leaves the file exactly as the successful bump above left it.
    EXPECT_EQ(m_dir.read("package.json"),
              "{\r\n  \"name\": \"app\",\r\n  \"version\": \"2.1.1\"\r\n}\r\n");

    // A type with no `version_files`, and one whose `version_files` has no primary, give the same
    // message.
    EXPECT_EQ(testing::failure_text([] { (void)read_primary_version(ProjectType{}); }),
              "No primary version file defined");
    EXPECT_EQ(testing::failure_text([] { (void)read_primary_version(with_files(std::nullopt)); }),
              "No primary version file defined");
    // A primary entry given only by a glob is refused: the primary file must have a literal path.
    VersionFile glob_only = entry(std::nullopt, "x", "y");
    glob_only.path_glob = "*.json";
    EXPECT_EQ(testing::failure_text([&] { (void)read_primary_version(with_files(glob_only)); }),
              "No path in primary version file");
}

// The list mixes a missing file, a glob, a file already at the new version, a multi-line pattern
// and an empty entry; only files whose content changed are printed, in the order of the entries.
TEST_F(DefinitionFiles, UpdatesSecondaryFiles)
{
    m_dir.write("a/Info.plist", "<string>1.0.0</string>\n");
    m_dir.write("b/Info.plist", "<string>2.0.0</string>\r\n");
    m_dir.write("c/Info.plist", "<key>no version</key>\n");
    m_dir.write("current.txt", "ver 1.3.0+7\n");
    // The pattern looks for a line start; the same text earlier in a comment stays.
    m_dir.write("app.cfg", "# app_version = 1.0.0\napp_version = 1.0.0\n");
    VersionFile plists =
        entry(std::nullopt, R"(<string>[\d.]+</string>)", "<string>{version}</string>");
    plists.path_glob = "*/Info.plist";
    plists.version_format = "semver_only";
    const ProjectType type = with_files(
        std::nullopt, std::vector<VersionFile>{
                          entry("missing.txt", "x", "y"), plists,
                          entry("current.txt", R"(ver \S+)", "ver {version}"),
                          entry("app.cfg", R"((?m)^app_version = \S+)", "app_version = {version}"),
                          VersionFile{}});
    // The version has build number 7: `semver_only` entries get 1.3.0, the others 1.3.0+7.
    const std::string output =
        captured_stdout([&] { update_secondary_files(type, parse_version("1.3.0+7")); });
    EXPECT_EQ(output,
              "  ✓ Updated: a/Info.plist\n  ✓ Updated: b/Info.plist\n  ✓ Updated: app.cfg\n");
    EXPECT_EQ(m_dir.read("a/Info.plist"), "<string>1.3.0</string>\n");
    EXPECT_EQ(m_dir.read("b/Info.plist"), "<string>1.3.0</string>\r\n");
    // No text matches the pattern here, so the file is passed over without an error or a printed
    // line.
    EXPECT_EQ(m_dir.read("c/Info.plist"), "<key>no version</key>\n");
    // `current.txt` already holds the new text, so rewriting it changes nothing and it is not
    // listed as updated.
    EXPECT_EQ(m_dir.read("current.txt"), "ver 1.3.0+7\n");
    EXPECT_EQ(m_dir.read("app.cfg"), "# app_version = 1.0.0\napp_version = 1.3.0+7\n");
    // An entry whose path does not exist is skipped and the file is not created.
    EXPECT_FALSE(fs::exists("missing.txt"));
}

// Each failing entry sits between two good ones, so an unchanged `one.txt` shows nothing was
// written before the failure.
TEST_F(DefinitionFiles, SecondaryFailuresStopTheUpdate)
{
    m_dir.write("one.txt", "v1.0.0\n");
    m_dir.write("two.txt", "v1.0.0\n");
    m_dir.write("bad.txt", "v1.0.0\xFF\n");
    // Every call resets `one.txt` and swallows the printed output; only the failure text is
    // returned.
    const auto run = [&](const VersionFile& failing) {
        m_dir.write("one.txt", "v1.0.0\n");
        return testing::failure_text([&] {
            (void)captured_stdout([&] {
                update_secondary_files(
                    with_files(
                        std::nullopt,
                        std::vector<VersionFile>{entry("one.txt", R"(v\S+)", "v{version}"), failing,
                                                 entry("two.txt", R"(v\S+)", "v{version}")}),
                    parse_version("2.0.0"));
            });
        });
    };
    VersionFile bad_glob = entry(std::nullopt, "x", "y");
    // The error offset 4 below is the index of the unclosed `[` in "src/[oops".
    bad_glob.path_glob = "src/[oops";
    EXPECT_EQ(run(bad_glob),
              "Invalid glob pattern: src/[oops | unclosed character class at offset 4 in "
              "'src/[oops'");
    // The reported offset 2 is the end of the two-character pattern "v(", where the parenthesis
    // should close.
    EXPECT_EQ(run(entry("two.txt", "v(", "x")),
              "Invalid read pattern for secondary file: v( | missing closing parenthesis at "
              "offset 2");
    // The byte before the newline is not valid UTF-8, so reading this file fails before anything
    // is written.
    EXPECT_EQ(run(entry("bad.txt", "v", "x")),
              "Failed to read secondary file: bad.txt | stream did not contain valid UTF-8");
    // The whole update is planned before anything is written: no file changed.
    EXPECT_EQ(m_dir.read("one.txt"), "v1.0.0\n");
    // The entry after the failing one is untouched as well.
    EXPECT_EQ(m_dir.read("two.txt"), "v1.0.0\n");
}

// The system folder is never created here. flutter and cargo have no definition file and use the
// built-in files. `plain` is read through its definition, and `broken` lacks `display_name`, so it
// falls back to the built-in table, which reads `pubspec.yaml` for any name that is not a cargo
// one.
TEST_F(DefinitionFiles, CurrentVersionThroughDefinitionOrBuiltIn)
{
    const TypeFolders folders{m_dir.path() / "types", m_dir.path() / "system"};
    m_dir.write("pubspec.yaml", "version: 2.0.0+5\n");
    m_dir.write("Cargo.toml", "[package]\nversion = \"0.4.2\"\n");
    m_dir.write("VERSION", "7.1.0\n");
    m_dir.write("types/plain.json",
                R"json({"name": "plain", "display_name": "Plain", "version_files": {"primary":
                {"path": "VERSION", "read_pattern": "^(?<version>.+)$", "write_template": "{version}"}}})json");
    m_dir.write("types/broken.json", R"({"name": "broken"})");
    EXPECT_EQ(version_text(current_version("flutter", folders)), "2.0.0+5");
    EXPECT_EQ(version_text(current_version("cargo", folders)), "0.4.2");
    EXPECT_EQ(version_text(current_version("plain", folders)), "7.1.0");
    EXPECT_EQ(version_text(current_version("broken", folders)), "2.0.0+5");
}

// Shares the parent's temporary working folder; installer scripts are found under `installer/` in
// it.
class InstallerScripts : public DefinitionFiles {
protected:
    // Plans the scripts' rewrite from `old_version`, writes it as the bump does, and returns
    // what was printed.
    static std::string rewrite(std::string_view old_version, std::string_view new_version)
    {
        return captured_stdout([&] {
            for (const PlannedEdit& edit :
                 plan_installer_scripts(parse_version(old_version), parse_version(new_version))) {
                write_planned_edit(edit);
                // A path is printed only when a planned edit exists for it, so scripts left as
                // they are print nothing.
                print_updated(edit.path);
            }
        });
    }
};

TEST_F(InstallerScripts, RewritesTheDefineOfEveryIssScript)
{
    m_dir.write("installer/setup.iss",
                "\xEF\xBB\xBF#define MyAppName \"Tool\"\r\n#define MyAppVersion \"1.0.0.0\"\r\n"
                "#define MyAppVersionShort \"1.0.0\"\r\n#define   MyAppVersion   \"0.9\"\r\n");
    m_dir.write("installer/other.ISS", "#define MyAppVersion \"1.0.0\"\n");
    m_dir.write("installer/current.iss", "#define MyAppVersion \"1.2.4\"\n");
    m_dir.write("installer/.iss", "#define MyAppVersion \"1.0.0\"\n");
    // The old version 0.0.1 appears nowhere, so only the defines change.
    const std::string output = rewrite("0.0.1", "1.2.4+9");
    EXPECT_EQ(output, "  ✓ Updated: " + testing::native_path_text("./installer/setup.iss") + "\n");
    EXPECT_EQ(m_dir.read("installer/setup.iss"),
              "\xEF\xBB\xBF#define MyAppName \"Tool\"\r\n#define MyAppVersion \"1.2.4\"\r\n"
              "#define MyAppVersionShort \"1.0.0\"\r\n#define MyAppVersion \"1.2.4\"\r\n");
    // The same define under an upper-case `.ISS` extension is not touched, nor is a file named
    // only `.iss`.
    EXPECT_EQ(m_dir.read("installer/other.ISS"), "#define MyAppVersion \"1.0.0\"\n");
    EXPECT_EQ(m_dir.read("installer/.iss"), "#define MyAppVersion \"1.0.0\"\n");

    // One unreadable script fails the whole rewrite.
    m_dir.write("installer/bad.iss", "Andr\xE9\n");
    EXPECT_EQ(testing::failure_text([] { (void)rewrite("0.0.1", "1.2.5"); }),
              "Failed to read .iss file: " + testing::native_path_text("./installer/bad.iss") +
                  " | stream did not contain valid UTF-8");
}

TEST_F(InstallerScripts, RewritesTheSetupVersionsThatHoldTheOldVersion)
{
    const std::string script =
        "\xEF\xBB\xBF[Setup]\r\n"
        "AppName=Ferrous\r\n"
        "AppVersion=0.9.4\r\n"
        "appversion = \"0.9.4\"\r\n"
        "VersionInfoVersion=0.9.4.7\r\n"
        "VersionInfoVersion=0.9.4\r\n"
        "VersionInfoTextVersion=0.9.4\r\n"
        "VersionInfoVersion=0.9.40.0\r\n"
        "VersionInfoVersion=0.9.4.0.1\r\n"
        "AppVerName=Ferrous {#MyAppVersion}\r\n"
        "VersionInfoVersion={#MyAppVersion}\r\n"
        "AppVersion=0.9.3\r\n"
        "[Files]\r\n"
        "AppVersion=0.9.4\r\n"
        "#define MyAppVersion \"0.9.4\"\r\n";
    m_dir.write("installer/setup.iss", script);
    EXPECT_EQ(rewrite("0.9.4", "0.10.0"),
              "  ✓ Updated: " + testing::native_path_text("./installer/setup.iss") + "\n");
    EXPECT_EQ(m_dir.read("installer/setup.iss"),
              "\xEF\xBB\xBF[Setup]\r\n"
              "AppName=Ferrous\r\n"
              "AppVersion=0.10.0\r\n"
              "appversion = \"0.10.0\"\r\n"
              "VersionInfoVersion=0.10.0.7\r\n"
              "VersionInfoVersion=0.10.0\r\n"
              "VersionInfoTextVersion=0.9.4\r\n"
              "VersionInfoVersion=0.9.40.0\r\n"
              "VersionInfoVersion=0.9.4.0.1\r\n"
              "AppVerName=Ferrous {#MyAppVersion}\r\n"
              "VersionInfoVersion={#MyAppVersion}\r\n"
              "AppVersion=0.9.3\r\n"
              "[Files]\r\n"
              "AppVersion=0.9.4\r\n"
              "#define MyAppVersion \"0.10.0\"\r\n");
}

// With no `installer` folder there is nothing to plan and no error.
TEST_F(InstallerScripts, NothingWithoutTheFolder)
{
    EXPECT_EQ(rewrite("0.0.1", "1.0.0"), "");
}

// Each script is expected to change in exactly one place or not at all; a commented-out define is
// rewritten as well, and the new version loses its build part +4.
TEST_F(InstallerScripts, RealScripts)
{
    TROVELA_REQUIRE_REAL_FIXTURES(
        "the version line of real installer scripts (CRLF line ends, a commented-out define, "
        "scripts without one) and the refusal of a script that is not UTF-8");
    struct Case {
        std::string file;
        std::string old_text;  // empty: the script stays as it is
        std::string new_text;
    };
    const std::vector<Case> cases = {
        {"0xE69__VRCGT__setup", "#define MyAppVersion \"1.1.5\"", "#define MyAppVersion \"3.2.1\""},
        {"Klocman__Bulk-Crap-Uninstaller__BcuSetup", "#define MyAppVersion \"5.8.3.0\"\r\n",
         "#define MyAppVersion \"3.2.1\"\r\n"},
        {"MixinNetwork__flutter-app__windows_inno_setup", "", ""},
        {"jurplel__qView__qViewArm64", "#define MyAppVersion \"7.1\"",
         "#define MyAppVersion \"3.2.1\""},
        {"rocksdanister__lively__Script", "#define MyAppVersion \"2.0.7.2\"",
         "#define MyAppVersion \"3.2.1\""},
        {"sandboxie-plus__Sandboxie__Sandboxie-Plus", ";#define MyAppVersion \"0.7.5\"",
         ";#define MyAppVersion \"3.2.1\""},
        {"venera-app__venera__build", "", ""},
    };
    for (const Case& c : cases) {
        // The folder is recreated so that each round holds only the one script under test.
        fs::remove_all("installer");
        fs::create_directory("installer");
        testing::copy_real_fixture("iss/" + c.file + ".iss", "installer/s.iss");
        std::string expected = m_dir.read("installer/s.iss");
        const std::string output = rewrite("3.2.0", "3.2.1+4");
        if (!c.old_text.empty()) {
            // Only the first occurrence is replaced, matching the single edit expected.
            const size_t at = expected.find(c.old_text);
            ASSERT_NE(at, std::string::npos) << c.file;
            expected.replace(at, c.old_text.size(), c.new_text);
        }
        EXPECT_EQ(output,
                  c.old_text.empty()
                      ? ""
                      : "  ✓ Updated: " + testing::native_path_text("./installer/s.iss") + "\n")
            << c.file;
        EXPECT_EQ(m_dir.read("installer/s.iss"), expected) << c.file;
    }
    // A script that is not UTF-8 fails the update.
    testing::copy_real_fixture("iss/AndreSomers__ING2YNAB__setup.iss", "installer/t.iss");
    EXPECT_EQ(testing::failure_text([] { (void)rewrite("0.0.1", "1.0.0"); }),
              "Failed to read .iss file: " + testing::native_path_text("./installer/t.iss") +
                  " | stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace trovela
