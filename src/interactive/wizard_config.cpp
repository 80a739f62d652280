// What the init wizard writes for its answers.
#include "interactive/wizard_config.hpp"

#include <fmt/format.h>

#include "core/text/case_mapping.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

// The flavor appears in both folder and file name: prod with arm64-v8a gives
// ./build/app/outputs/apk/prod/release/app-prod-arm64-v8a-release.apk.
std::string split_apk_path(std::string_view flavor, std::string_view abi)
{
    return fmt::format("./build/app/outputs/apk/{0}/release/app-{0}-{1}-release.apk", flavor, abi);
}

// The folder joins the flavor to Release: prod gives
// ./build/app/outputs/bundle/prodRelease/app-prod-release.aab.
std::string bundle_path(std::string_view flavor)
{
    return fmt::format("./build/app/outputs/bundle/{0}Release/app-{0}-release.aab", flavor);
}

}  // namespace

FlavorConfig wizard_flavor(std::string_view flavor, std::string_view flutter_command,
                           OutputKind kind)
{
    // Only the commands use the shell-quoted word; the output paths below use the flavor as given.
    const std::string word = shell_word(flavor);
    const std::string split_apk =
        fmt::format("{} build apk --flavor {} --split-per-abi --release", flutter_command, word);
    const std::string bundle =
        fmt::format("{} build appbundle --flavor {} --release", flutter_command, word);

    FlavorConfig config;
    config.display_name = uppercase_first(flavor);
    // Every kind starts with clean and pub get; the switch appends its build commands after them,
    // so the builds run last.
    config.build_commands = {fmt::format("{} clean", flutter_command),
                             fmt::format("{} pub get", flutter_command)};
    const std::vector<std::string> split_paths = {split_apk_path(flavor, "arm64-v8a"),
                                                  split_apk_path(flavor, "armeabi-v7a")};
    // single_apk is true for the kinds with one output file, the universal APK and the bundle, and
    // false where the split APKs give two or more paths.
    switch (kind) {
        case OutputKind::split_apk:
            config.build_commands.push_back(split_apk);
            config.single_apk = false;
            config.output_paths = split_paths;
            break;
        case OutputKind::universal_apk:
            config.build_commands.push_back(
                fmt::format("{} build apk --flavor {} --release", flutter_command, word));
            config.single_apk = true;
            config.output_paths = {
                fmt::format("./build/app/outputs/apk/{0}/release/app-{0}-release.apk", flavor)};
            break;
        case OutputKind::app_bundle:
            config.build_commands.push_back(bundle);
            config.single_apk = true;
            config.output_paths = {bundle_path(flavor)};
            break;
        // The split APKs build first, then the bundle; the paths follow the same order: two split
        // APKs, then the .aab.
        case OutputKind::split_apk_and_bundle:
            config.build_commands.push_back(split_apk);
            config.build_commands.push_back(bundle);
            config.single_apk = false;
            config.output_paths = split_paths;
            config.output_paths.push_back(bundle_path(flavor));
            break;
    }
    return config;
}

DiscordConfig wizard_discord()
{
    DiscordConfig discord;
    discord.webhooks = {std::string(kDiscordWebhookPlaceholder)};
    discord.embed_color = kDefaultEmbedColor;
    discord.embed_title = std::string(kWizardEmbedTitle);
    discord.include_commits = kWizardIncludeCommits;
    return discord;
}

// Fixed values that the wizard does not ask about: Git on, automatic bump commits off, with the
// default cache and commit message.
GitConfig wizard_git()
{
    GitConfig git;
    git.enabled = true;
    git.build_cache = std::string(kDefaultBuildCache);
    git.auto_commit_bump = false;
    git.bump_commit_message = std::string(kDefaultBumpCommitMessage);
    return git;
}

}  // namespace trovela
