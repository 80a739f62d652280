/*
 * Checks that validate_config prints a header, then one ✓ or ⚠ line per check, and either ends
 * with the success line or throws at the first failing check. The Validate fixture writes a
 * version file into a temporary folder and changes into it. Its validate() runs the checks on
 * m_config and captures them as a pair of printed text and error message; the message is empty
 * when nothing threw. Warnings never stop the run, while failures cut the output short right after
 * the last check that passed.
 */
#include "config/validate.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/capture.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::ScopedChdir;
using testing::TempDir;

// Printed only when every check passed, so each expected output for a success ends with it and
// none for a failure does.
const std::string kValid = "\n✓ Config is valid!\n";
// Appears whenever neither upload nor stowline is set, as in the default Config.
const std::string kNoUpload = "  ⚠ no upload method configured (neither SFTP nor Stowline)\n";

// Sets only the build commands and leaves every other flavor field at its default; an empty list
// is what trips the "no build commands" failure.
FlavorConfig flavor(std::vector<std::string> commands)
{
    FlavorConfig result;
    result.build_commands = std::move(commands);
    return result;
}

class Validate : public ::testing::Test {
protected:
    // m_chdir has already moved into m_dir when SetUp runs, because members are built before
    // SetUp, so the relative name lands in the temporary folder.
    void SetUp() override { m_dir.write("pubspec.yaml", "version: 1.0.0+1\n"); }

    // Unlike the facts in the warnings test, these facts produce no project-type line, so the
    // expected outputs start with the header and the version-file line.
    std::pair<std::string, std::string> validate(std::string_view version_file = "pubspec.yaml")
    {
        return testing::captured_outcome([&] {
            validate_config(m_config, ProjectTypeFacts{std::string(version_file), true, {}});
        });
    }

    TempDir m_dir;
    // Declared after m_dir so that its path exists when the chdir happens; reverse destruction
    // leaves the folder before it is removed.
    ScopedChdir m_chdir{m_dir.path()};
    Config m_config;
};

TEST_F(Validate, PassesAMinimalConfiguration)
{
    // Only the version file and the no-upload warning are reported, and the error is empty.
    EXPECT_EQ(validate(),
              (std::pair<std::string, std::string>{
                  "→ Validating config...\n  ✓ pubspec.yaml found\n" + kNoUpload + kValid, ""}));
}

TEST_F(Validate, ReportsEverySectionInOrder)
{
    // Flavors are a list of name and config pairs, and they are reported in list order.
    m_config.flavors = {{"dev", flavor({"flutter build apk"})},
                        {"prod", flavor({"echo", "flutter build appbundle"})}};
    m_config.upload = UploadConfig{"host", 22, "user", {}, {}, "."};
    m_config.stowline = StowlineConfig{};
    m_config.stowline->api_url = " ";  // white space counts as content
    m_config.stowline->api_key = "key";
    m_config.discord = DiscordConfig{};
    // One non-empty webhook among empty ones is enough for the discord section to pass.
    m_config.discord->webhooks = {"", "https://example.invalid/hook"};
    EXPECT_EQ(validate().first,
              "→ Validating config...\n  ✓ pubspec.yaml found\n  ✓ flavor 'dev' is valid\n"
              "  ✓ flavor 'prod' is valid\n  ✓ SFTP upload config is valid\n"
              "  ✓ Stowline config is valid\n  ✓ discord config is valid\n" +
                  kValid);

    // With every webhook empty the section only warns, and the run still ends with the success
    // line and no error.
    m_config.discord->webhooks = {"", ""};
    EXPECT_EQ(validate(),
              (std::pair<std::string, std::string>{
                  "→ Validating config...\n  ✓ pubspec.yaml found\n  ✓ flavor 'dev' is valid\n"
                  "  ✓ flavor 'prod' is valid\n  ✓ SFTP upload config is valid\n"
                  "  ✓ Stowline config is valid\n"
                  "  ⚠ discord webhooks are empty (notifications disabled)\n" +
                      kValid,
                  ""}));
}

TEST_F(Validate, StopsAtTheFirstFailedCheck)
{
    // Each case starts from a fresh Config, applies change, and expects output followed by the
    // thrown message; the success line never appears.
    struct Case {
        std::function<void(Config&)> change;
        std::string output;  // after the header and the version file line
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](Config& c) {
             // The good flavor is reported before the bad one fails, which shows that lines are
             // printed as each check runs.
             c.flavors = {{"ok", flavor({"make"})}, {"empty", flavor({})}};
         },
         "  ✓ flavor 'ok' is valid\n", "Flavor 'empty' has no build commands"},
        {[](Config& c) {
             // With the failing flavor first, 'ok' is never reached.
             c.flavors = {{"empty", flavor({})}, {"ok", flavor({"make"})}};
         },
         "", "Flavor 'empty' has no build commands"},
        {[](Config& c) {
             // The check matches the text "rm -rf /" anywhere in a command, so a path under /tmp
             // trips it as well.
             c.flavors = {{"x", flavor({"make", "rm -rf /tmp/out"})}};
         },
         "", "Potentially dangerous command detected: 'rm -rf /tmp/out' contains 'rm -rf /'"},
        {[](Config& c) { c.upload = UploadConfig{"", 22, "user", {}, {}, "."}; }, "",
         "Upload host is empty"},
        {[](Config& c) { c.upload = UploadConfig{"h", 22, "", {}, {}, "."}; }, "",
         "Upload username is empty"},
        {[](Config& c) { c.stowline = StowlineConfig{}; }, "", "Stowline API URL is empty"},
        {[](Config& c) {
             // The upload section is checked and reported before stowline, so its ✓ line precedes
             // the stowline failure.
             c.upload = UploadConfig{"h", 22, "u", {}, {}, "."};
             c.stowline = StowlineConfig{};
             c.stowline->api_url = "https://example.invalid";
         },
         "  ✓ SFTP upload config is valid\n", "Stowline API key is empty"},
    };
    for (const Case& c : cases) {
        // Reset so that a previous case's sections don't leak into this one.
        m_config = Config{};
        c.change(m_config);
        EXPECT_EQ(validate(),
                  (std::pair<std::string, std::string>{
                      "→ Validating config...\n  ✓ pubspec.yaml found\n" + c.output, c.error}));
    }
}

TEST_F(Validate, WarnsAboutSettingsBoundToFailLaterAndStillPasses)
{
    // Passing nullptr removes the variable for this scope.
    const testing::ScopedEnv unset("TROVELA_T_UNSET", nullptr);
    // A lone 0xFF byte is never valid UTF-8.
    const testing::ScopedEnv bad_utf8("TROVELA_T_BAD", "\xff");
    m_dir.write("key", "a key");
    std::filesystem::create_directory(m_dir.path() / "folder");
    // Only {Version} draws a warning in the expected output; the empty braces and "{ver sion}" do
    // not.
    m_config.project.output_naming = "{name}-{Version}-{stem}-{}-{ver sion}.{ext}";
    // No warning is expected for TROVELA_T_ONLY_IN_COMMANDS, which is used only inside a build
    // command; the other two are used in the env and upload settings.
    m_config.unset_variables = {"TROVELA_T_ONLY_IN_COMMANDS", "TROVELA_T_UNSET", "TROVELA_T_BAD"};
    m_config.flavors = {{"dev", flavor({"echo ${TROVELA_T_ONLY_IN_COMMANDS}"})}};
    m_config.flavors[0].second.env = {{"PASSWORD", "${TROVELA_T_UNSET}"}};
    m_config.upload = UploadConfig{"host", 22, "${TROVELA_T_BAD}", {}, "missing-key", "."};
    m_config.discord = DiscordConfig{};
    m_config.discord->webhooks = {"https://example.invalid/hook"};
    // That is 257 characters but 258 bytes, since é takes two bytes in UTF-8, and the warning
    // counts 257.
    m_config.discord->embed_title = std::string(256, 'a') + "\u00e9";
    const ProjectTypeFacts rust{"pubspec.yaml", false, {"flutter", "cargo", "mine"}};
    // Every problem here is only a warning: the output ends with the success line and the error is
    // empty, while the warnings are interleaved with the section lines.
    EXPECT_EQ(testing::captured_outcome([&] { validate_config(m_config, rust); }),
              (std::pair<std::string, std::string>{
                  "→ Validating config...\n"
                  "  ⚠ environment variable TROVELA_T_UNSET is not set "
                  "(${TROVELA_T_UNSET} stays as written)\n"
                  "  ⚠ environment variable TROVELA_T_BAD is not valid UTF-8 "
                  "(${TROVELA_T_BAD} stays as written)\n"
                  "  ⚠ project type 'flutter' is unknown (known types: flutter, cargo, mine)\n"
                  "  ✓ pubspec.yaml found\n"
                  "  ⚠ naming template uses the unknown placeholder {Version} (known: {name}, "
                  "{bundle_id}, {version}, {semver}, {build}, {flavor}, {arch}, {ext}, {stem})\n"
                  "  ✓ flavor 'dev' is valid\n"
                  "  ✓ SFTP upload config is valid\n"
                  "  ⚠ private key file missing-key does not exist\n"
                  "  ✓ discord config is valid\n"
                  "  ⚠ discord embed title has 257 characters (Discord accepts at most 256)\n" +
                      kValid,
                  ""}));

    struct KeyCase {
        std::string key;
        std::string warning;
    };
    // A readable file draws no warning; a folder draws the system's reason.
    const std::vector<KeyCase> keys = {
        {"key", ""},
        {"folder", "  ⚠ private key file folder cannot be read: Is a directory\n"},
    };
    // A fresh config with only upload set keeps the output down to that section.
    m_config = Config{};
    m_config.upload = UploadConfig{"host", 22, "user", {}, {}, "."};
    for (const KeyCase& c : keys) {
        m_config.upload->private_key = c.key;
        EXPECT_EQ(validate().first,
                  "→ Validating config...\n  ✓ pubspec.yaml found\n"
                  "  ✓ SFTP upload config is valid\n" +
                      c.warning + kValid);
    }
}

TEST_F(Validate, NeedsTheVersionFile)
{
    // The version-file check comes first, so only the header is printed before it throws, even
    // though pubspec.yaml exists.
    EXPECT_EQ(validate("Cargo.toml"),
              (std::pair<std::string, std::string>{"→ Validating config...\n",
                                                   "Version file not found at: Cargo.toml"}));
}

}  // namespace
}  // namespace trovela
