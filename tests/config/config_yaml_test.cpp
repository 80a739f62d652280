/*
 * Exercises parse_config on YAML text: the defaults a minimal document takes, how each section and
 * flavor is read, and the exact error text, which names the dotted key path and the position of
 * the offending node. parse_error turns a failing parse into its message so the cases can compare
 * plain text.
 */
#include "config/config_yaml.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/capture.hpp"

namespace trovela {
namespace {

std::string parse_error(const std::string& text)
{
    return testing::failure_message([&] { parse_config(text); });
}

TEST(ParseConfig, MinimalDocumentTakesEveryDefault)
{
    // Only project.name is given; every other value checked below is a default.
    const Config config = parse_config("project:\n  name: Demo\n");
    EXPECT_EQ(config.project.name, "Demo");
    EXPECT_EQ(config.project.type, "flutter");
    EXPECT_EQ(config.project.output_naming, "{name}-{version}-{arch}-{flavor}.apk");
    EXPECT_FALSE(config.project.bundle_id);
    EXPECT_TRUE(config.flavors.empty());
    // Optional sections stay unset when their key is absent; they are not filled with defaults.
    EXPECT_FALSE(config.upload);
    EXPECT_FALSE(config.stowline);
    EXPECT_FALSE(config.discord);
    EXPECT_FALSE(config.git);
}

TEST(ParseConfig, ReadsEverySectionInFileOrder)
{
    // apk_naming is read as output_naming, and an unknown key such as unknown_key is ignored
    // rather than refused.
    const Config config = parse_config(R"(
project:
  name: App
  bundle_id: com.example.app
  type: cargo
  download_base_url: https://dl.example.com
  apk_naming: "{name}-{version}.apk"
  unknown_key: ignored
flavors:
  zeta:
    build_commands: [make z]
    output_paths: [out/z.apk]
  alpha:
    display_name: Alpha build
    build_commands:
      - make a
      - make b
    single_apk: true
    output_paths: ["out/{flavor}/*.apk"]
    env:
      MODE: release
      LEVEL: 3
upload:
  host: sftp.example.com
  port: 2222
  username: deploy
  password: ~
  private_key: ~/.ssh/id_ed25519
stowline:
  api_url: https://stowline.example.com/api
  chunk_size: 0x100000
  create_as_draft: true
discord:
  webhooks: []
  embed_color: 255
git: {}
)");
    EXPECT_EQ(config.project.bundle_id, "com.example.app");
    EXPECT_EQ(config.project.type, "cargo");
    EXPECT_EQ(config.project.output_naming, "{name}-{version}.apk");
    ASSERT_EQ(config.flavors.size(), 2u);
    // Flavors keep file order, so zeta stays before alpha instead of being sorted.
    EXPECT_EQ(config.flavors[0].first, "zeta");
    EXPECT_EQ(config.flavors[1].first, "alpha");
    const FlavorConfig& alpha = config.flavors[1].second;
    EXPECT_EQ(alpha.display_name, "Alpha build");
    EXPECT_EQ(alpha.build_commands, (std::vector<std::string>{"make a", "make b"}));
    EXPECT_TRUE(alpha.single_apk);
    // A numeric env value such as 3 is kept as the text "3".
    EXPECT_EQ(alpha.env, (TextMap{{"MODE", "release"}, {"LEVEL", "3"}}));
    ASSERT_TRUE(config.upload);
    EXPECT_EQ(config.upload->port, 2222);
    // A null password leaves the optional unset, while a private_key starting with ~ is plain
    // text, not null.
    EXPECT_FALSE(config.upload->password);
    EXPECT_EQ(config.upload->private_key, "~/.ssh/id_ed25519");
    EXPECT_EQ(config.upload->remote_dir, ".");
    ASSERT_TRUE(config.stowline);
    // Keys missing from a present section take defaults: an empty api_key and the channel
    // "stable".
    EXPECT_EQ(config.stowline->api_key, "");
    EXPECT_EQ(config.stowline->channel, "stable");
    // A hex integer such as 0x100000 is accepted.
    EXPECT_EQ(config.stowline->chunk_size, 0x100000u);
    EXPECT_TRUE(config.stowline->create_as_draft);
    ASSERT_TRUE(config.discord);
    EXPECT_EQ(config.discord->embed_color, 255u);
    EXPECT_EQ(config.discord->embed_title, "Build Uploaded!");
    ASSERT_TRUE(config.git);
    // An empty git mapping still turns the section on, with enabled true.
    EXPECT_TRUE(config.git->enabled);
    EXPECT_EQ(config.git->build_cache, ".trovela_cache");
    EXPECT_EQ(config.git->bump_commit_message, "chore: bump version to {version}");
    // find_flavor returns a pointer into config.flavors and matches names case-sensitively, so
    // "Alpha" finds nothing.
    EXPECT_EQ(find_flavor(config, "alpha"), &alpha);
    EXPECT_EQ(find_flavor(config, "Alpha"), nullptr);
}

TEST(ParseConfig, NullSectionsAreNotConfigured)
{
    // An empty or ~ value counts as a missing section rather than an empty mapping.
    const Config config = parse_config("project: {name: A}\ngit:\nupload: ~\nflavors:\n");
    EXPECT_FALSE(config.git);
    EXPECT_FALSE(config.upload);
    EXPECT_TRUE(config.flavors.empty());
}

TEST(ParseConfig, ErrorsNameTheKey)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Each message starts with the key path ("the document" at the root, list indices in brackets)
    // and ends with line and column; for a missing key the position is that of the mapping lacking
    // it, and an empty document reports null with no position. Quoted "22" and "true" are refused
    // rather than coerced, yes is not a boolean, and the two-document error carries no path.
    const std::vector<Case> cases = {
        {"", "the document: expected a mapping, found null"},
        {"- a\n", "the document: expected a mapping, found a list at line 1, column 1"},
        {"flavors: {}\n", "the document: missing required key `project` at line 1, column 1"},
        {"project:\n  type: cargo\n", "project: missing required key `name` at line 2, column 3"},
        {"project:\n  name: ~\n", "project.name: expected text, found null at line 2, column 9"},
        {"project:\n  name: A\nproject:\n  name: B\n",
         "the document: duplicate key `project` at line 3, column 1"},
        {"project:\n  name: A\n  apk_naming: x\n  output_naming: y\n",
         "project: duplicate key `apk_naming` (also given as `output_naming`) at line 4, column 3"},
        {"project: {name: A}\nflavors:\n  p:\n    output_paths: []\n",
         "flavors.p: missing required key `build_commands` at line 4, column 5"},
        {"project: {name: A}\nflavors:\n  p:\n    build_commands: []\n",
         "flavors.p: missing required key `output_paths` at line 4, column 5"},
        {"project: {name: A}\nflavors:\n  p:\n    build_commands: make\n    output_paths: []\n",
         "flavors.p.build_commands: expected a list of text, found `make` at line 4, column 21"},
        {"project: {name: A}\nflavors:\n  p:\n    build_commands: [[a]]\n    output_paths: []\n",
         "flavors.p.build_commands[0]: expected text, found a list at line 4, column 22"},
        {"project: {name: A}\nflavors:\n  p:\n    build_commands: []\n    output_paths: []\n"
         "    single_apk: yes\n",
         "flavors.p.single_apk: expected true or false, found `yes` at line 6, column 17"},
        {"project: {name: A}\nupload: {host: h, username: u, port: 65536}\n",
         "upload.port: expected an integer from 0 to 65535, found `65536` at line 2, column 38"},
        {"project: {name: A}\nupload: {host: h, username: u, port: \"22\"}\n",
         "upload.port: expected an integer from 0 to 65535, found the text \"22\" at line 2, "
         "column 38"},
        {"project: {name: A}\nupload: {host: h, username: u, port: -1}\n",
         "upload.port: expected an integer from 0 to 65535, found `-1` at line 2, column 38"},
        {"project: {name: A}\nupload: {host: h}\n",
         "upload: missing required key `username` at line 2, column 9"},
        {"project: {name: A}\ndiscord: {webhooks: [], embed_color: 4294967296}\n",
         "discord.embed_color: expected an integer from 0 to 4294967295, found `4294967296` at "
         "line 2, column 38"},
        {"project: {name: A}\ngit: {enabled: \"true\"}\n",
         "git.enabled: expected true or false, found the text \"true\" at line 2, column 16"},
        {"project: {name: A}\nstowline: {}\n",
         "stowline: missing required key `api_url` at line 2, column 11"},
        {"project: {name: A}\n---\nproject: {name: B}\n",
         "expected one YAML document, found 2 at line 3, column 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(c.text), c.expected) << c.text;
    }
}

TEST(ParseConfig, SyntaxErrorsCarryTheReadersPosition)
{
    // Syntax errors come from the YAML reader, so only the presence of a position is checked, not
    // the exact wording.
    const std::string message = parse_error("project:\n  name: [unclosed\n");
    EXPECT_NE(message.find("at line"), std::string::npos) << message;
}

}  // namespace
}  // namespace trovela
