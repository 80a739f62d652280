#include "config/validate.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/capture.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::ScopedChdir;
using testing::TempDir;

const std::string kValid = "\n✓ Config is valid!\n";
const std::string kNoUpload = "  ⚠ no upload method configured (neither SFTP nor Stowline)\n";

FlavorConfig flavor(std::vector<std::string> commands)
{
    FlavorConfig result;
    result.build_commands = std::move(commands);
    return result;
}

class Validate : public ::testing::Test {
protected:
    void SetUp() override { m_dir.write("pubspec.yaml", "version: 1.0.0+1\n"); }

    std::pair<std::string, std::string> validate(std::string_view version_file = "pubspec.yaml")
    {
        return testing::captured_outcome([&] { validate_config(m_config, version_file); });
    }

    TempDir m_dir;
    ScopedChdir m_chdir{m_dir.path()};
    Config m_config;
};

TEST_F(Validate, PassesAMinimalConfiguration)
{
    EXPECT_EQ(validate(),
              (std::pair<std::string, std::string>{
                  "→ Validating config...\n  ✓ pubspec.yaml found\n" + kNoUpload + kValid, ""}));
}

TEST_F(Validate, ReportsEverySectionInOrder)
{
    m_config.flavors = {{"dev", flavor({"flutter build apk"})},
                        {"prod", flavor({"echo", "flutter build appbundle"})}};
    m_config.upload = UploadConfig{"host", 22, "user", {}, {}, "."};
    m_config.stowline = StowlineConfig{};
    m_config.stowline->api_url = " ";  // white space counts as content
    m_config.stowline->api_key = "key";
    m_config.discord = DiscordConfig{};
    m_config.discord->webhooks = {"", "https://example.invalid/hook"};
    EXPECT_EQ(validate().first,
              "→ Validating config...\n  ✓ pubspec.yaml found\n  ✓ flavor 'dev' is valid\n"
              "  ✓ flavor 'prod' is valid\n  ✓ SFTP upload config is valid\n"
              "  ✓ Stowline config is valid\n  ✓ discord config is valid\n" +
                  kValid);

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
    struct Case {
        std::function<void(Config&)> change;
        std::string output;  // after the header and the version file line
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](Config& c) {
             c.flavors = {{"ok", flavor({"make"})}, {"empty", flavor({})}};
         },
         "  ✓ flavor 'ok' is valid\n", "Flavor 'empty' has no build commands"},
        {[](Config& c) {
             c.flavors = {{"empty", flavor({})}, {"ok", flavor({"make"})}};
         },
         "", "Flavor 'empty' has no build commands"},
        {[](Config& c) {
             c.flavors = {{"x", flavor({"make", "rm -rf /tmp/out"})}};
         },
         "", "Potentially dangerous command detected: 'rm -rf /tmp/out' contains 'rm -rf /'"},
        {[](Config& c) { c.upload = UploadConfig{"", 22, "user", {}, {}, "."}; }, "",
         "Upload host is empty"},
        {[](Config& c) { c.upload = UploadConfig{"h", 22, "", {}, {}, "."}; }, "",
         "Upload username is empty"},
        {[](Config& c) { c.stowline = StowlineConfig{}; }, "", "Stowline API URL is empty"},
        {[](Config& c) {
             c.upload = UploadConfig{"h", 22, "u", {}, {}, "."};
             c.stowline = StowlineConfig{};
             c.stowline->api_url = "https://example.invalid";
         },
         "  ✓ SFTP upload config is valid\n", "Stowline API key is empty"},
    };
    for (const Case& c : cases) {
        m_config = Config{};
        c.change(m_config);
        EXPECT_EQ(validate(),
                  (std::pair<std::string, std::string>{
                      "→ Validating config...\n  ✓ pubspec.yaml found\n" + c.output, c.error}));
    }
}

TEST_F(Validate, NeedsTheVersionFile)
{
    EXPECT_EQ(validate("Cargo.toml"),
              (std::pair<std::string, std::string>{"→ Validating config...\n",
                                                   "Version file not found at: Cargo.toml"}));
}

}  // namespace
}  // namespace trovela
