// What the wizard's writer produces reads back through the loader as the same values.
#include "interactive/config_document.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "config/loader.hpp"
#include "core/process/platform.hpp"
#include "interactive/wizard_config.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::TempDir;

// fmt's debug format quotes the text and escapes newlines and tabs. An empty optional prints as
// none, unlike "", which prints as a quoted empty string.
std::string show(const std::optional<std::string>& text)
{
    return text ? fmt::format("{:?}", *text) : "none";
}

// Every value of the configuration, for comparison with readable differences.
std::string describe(const Config& c)
{
    // One line per section, with vectors printed through fmt ranges. Optional sections appear only
    // when set, so one missing on either side shows up as a missing line in the diff.
    std::string out =
        fmt::format("project {:?} {} {:?} {} {:?}\n", c.project.name, show(c.project.bundle_id),
                    c.project.type, show(c.project.download_base_url), c.project.output_naming);
    // Flavors are printed in stored order, so a reordering also fails the comparison.
    for (const auto& [key, f] : c.flavors) {
        out += fmt::format("flavor {:?} {} {} {} {} [", key, show(f.display_name), f.build_commands,
                           f.single_apk, f.output_paths);
        for (const auto& [name, value] : f.env) {
            out += fmt::format("{:?}={:?} ", name, value);
        }
        out += "]\n";
    }
    if (const auto& u = c.upload) {
        out += fmt::format("upload {:?} {} {:?} {} {} {:?}\n", u->host, u->port, u->username,
                           show(u->password), show(u->private_key), u->remote_dir);
    }
    if (const auto& s = c.stowline) {
        out += fmt::format("stowline {:?} {:?} {:?} {} {} {} {}\n", s->api_url, s->api_key,
                           s->channel, show(s->platform), s->chunk_size, s->create_as_draft,
                           show(s->changelog_template));
    }
    if (const auto& d = c.discord) {
        out += fmt::format("discord {} {} {:?} {}\n", d->webhooks, d->embed_color, d->embed_title,
                           d->include_commits);
    }
    if (const auto& g = c.git) {
        out += fmt::format("git {} {:?} {} {:?}\n", g->enabled, g->build_cache, g->auto_commit_bump,
                           g->bump_commit_message);
    }
    return out;
}

// Values that YAML would misread if written bare: a numeric name, a flavor named "true", strings
// holding "#", ": ", quotes, tabs, newlines, spaces at either end, "~", "null", "on" and "", plus
// numbers near their type's limits.
Config awkward_config()
{
    Config config;
    config.project.name = "123";
    config.project.bundle_id = "com.example.app";
    config.project.type = "cargo+iss";
    config.project.download_base_url = "https://dl.example.com/a?b=c#d";
    config.project.output_naming = "{name}.apk";

    FlavorConfig odd;
    odd.display_name = "Ünïcode: x";
    odd.build_commands = {"echo 'hi' # not a comment", "- dash", "multi\nline\n",
                          "${NOT_SET_ANYWHERE_42}"};
    odd.single_apk = true;
    odd.output_paths = {"*.apk", "a\tb", "[x]"};
    odd.env = {{"KEY", "null"}, {"EMPTY", ""}, {"yes", "on"}};
    // flavors is a list of pairs, so this order must come back from the loader.
    config.flavors.emplace_back("true", odd);
    config.flavors.emplace_back(
        "prod", wizard_flavor("prod", "fvm flutter", OutputKind::split_apk_and_bundle));

    UploadConfig upload;
    upload.host = "~";
    upload.port = 65535;
    upload.username = " spaced ";
    upload.password = "p@ss: 'w\"ord' #";
    upload.remote_dir = "";
    config.upload = upload;

    StowlineConfig stowline;
    stowline.api_url = "https://api.example.com";
    stowline.api_key = "0123";
    stowline.channel = "beta";
    stowline.platform = "android";
    // 2^40 does not fit in 32 bits, checking that chunk_size keeps its full 64-bit value.
    stowline.chunk_size = std::uint64_t{1} << 40;
    stowline.create_as_draft = true;
    stowline.changelog_template = "line 1\n  line 2\n";
    config.stowline = stowline;

    DiscordConfig discord = wizard_discord();
    discord.webhooks = {"https://discord.example/hook", "", "@here"};
    // The largest 32-bit unsigned value, which must not come back negative or truncated.
    discord.embed_color = 0xFFFFFFFF;
    discord.embed_title = "#1 build";
    config.discord = discord;

    GitConfig git = wizard_git();
    git.enabled = false;
    git.auto_commit_bump = true;
    git.bump_commit_message = "release: {version}\n\nbody";
    config.git = git;
    return config;
}

TEST(ConfigDocument, ReadsBackThroughTheLoaderAsTheSameValues)
{
    const TempDir dir;
    Config sparse;
    sparse.project.name = "only";
    // sparse sets only the name, so every default must also survive the round trip.
    for (const Config& config : {awkward_config(), sparse}) {
        const std::string text = render_config_file(config);
        SCOPED_TRACE(text);
        EXPECT_TRUE(text.starts_with(kConfigFileHeader));
        // No carriage returns on any platform.
        EXPECT_EQ(text.find('\r'), std::string::npos);
        dir.write("trovela.yaml", text);
        // Comparing the describe strings shows which field differs, and SCOPED_TRACE prints the
        // rendered file.
        EXPECT_EQ(describe(load_config(dir.path() / "trovela.yaml")), describe(config));
    }
}

// The wizard's own files are compared byte for byte end to end; the release-server section,
// defaults and a flavor's env are never written there.
TEST(ConfigDocument, WritesEveryKeyInTheOrderOfItsSection)
{
    // Sections are set to their defaults, so the expected text shows each default value. An unset
    // upload prints as null, empty optionals as null, and strings starting with "{" or holding ":
    // " are single-quoted.
    Config config;
    config.project.name = "A";
    FlavorConfig flavor;
    flavor.env = {{"MODE", "release"}};
    config.flavors.emplace_back("p", flavor);
    config.stowline = StowlineConfig{};
    config.stowline->platform = "android";
    config.discord = DiscordConfig{};
    config.git = GitConfig{};
    EXPECT_EQ(render_config_file(config), std::string(kConfigFileHeader) + R"(project:
  name: A
  bundle_id: null
  type: flutter
  download_base_url: null
  output_naming: '{name}-{version}-{arch}-{flavor}.apk'
flavors:
  p:
    display_name: null
    build_commands: []
    single_apk: false
    output_paths: []
    env:
      MODE: release
upload: null
stowline:
  api_url: ''
  api_key: ''
  channel: stable
  platform: android
  chunk_size: 10485760
  create_as_draft: false
  changelog_template: null
discord:
  webhooks: []
  embed_color: 3066993
  embed_title: Build Uploaded!
  include_commits: false
git:
  enabled: true
  build_cache: .trovela_cache
  auto_commit_bump: false
  bump_commit_message: 'chore: bump version to {version}'
)");
}

TEST(WizardFlavor, QuotesAFlavorNameThatTheShellWouldReadAsMore)
{
    // A name of letters, digits, "_", "." and "-" goes into the command unquoted.
    const FlavorConfig plain = wizard_flavor("qa_2.x-b", "flutter", OutputKind::split_apk);
    EXPECT_EQ(plain.build_commands.back(),
              "flutter build apk --flavor qa_2.x-b --split-per-abi --release");

    const FlavorConfig odd = wizard_flavor("x;rm -rf ~'s", "flutter", OutputKind::app_bundle);
    // The quoting follows the host. Windows wraps the name in double quotes. Elsewhere it uses
    // single quotes, and each inner quote is written as '\''.
    const std::string quoted =
        kHostPlatform == Platform::windows ? "\"x;rm -rf ~'s\"" : "'x;rm -rf ~'\\''s'";
    EXPECT_EQ(odd.build_commands, (std::vector<std::string>{"flutter clean", "flutter pub get",
                                                            "flutter build appbundle --flavor " +
                                                                quoted + " --release"}));
    // The output path uses the raw name, unquoted.
    EXPECT_EQ(odd.output_paths,
              std::vector<std::string>{"./build/app/outputs/bundle/x;rm -rf ~'sRelease/"
                                       "app-x;rm -rf ~'s-release.aab"});
    // Only the first character is capitalised for the display name. An app bundle sets single_apk.
    EXPECT_EQ(odd.display_name, "X;rm -rf ~'s");
    EXPECT_TRUE(odd.single_apk);
}

// Editors read the schema line anywhere among the comments; it goes after the three header
// lines, which stay as they are, and a path cannot end the comment early.
TEST(ConfigDocument, SchemaLineFollowsTheHeaderLines)
{
    Config config;
    config.project.name = "A";
    const std::string text =
        render_config_file(config, "/opt/tools/share/trovela/trovela.schema.json");
    const std::string header(kConfigFileHeader);
    // All but the header's last character must match. From that position the text goes on with the
    // schema comment, a blank line and the project section.
    EXPECT_EQ(text.substr(0, header.size() - 1), header.substr(0, header.size() - 1));
    EXPECT_TRUE(
        text.substr(header.size() - 1)
            .starts_with("# yaml-language-server: "
                         "$schema=/opt/tools/share/trovela/trovela.schema.json\n\nproject:\n"))
        << text;
    // A newline in the path must not start a new line in the output, so "path" never follows a
    // line break.
    EXPECT_EQ(render_config_file(config, "/odd\npath").find("\npath"), std::string::npos);
}

}  // namespace
}  // namespace trovela
