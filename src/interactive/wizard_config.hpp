// What the init wizard writes for its answers: the flavor sections of the output kinds and
// the fixed values of the other sections.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/config.hpp"

namespace trovela {

enum class OutputKind { split_apk, universal_apk, app_bundle, split_apk_and_bundle };

// The items of the output-kind question, in the order of OutputKind.
inline constexpr std::array<std::string_view, 4> kOutputKindItems = {
    "APK - Split per ABI (arm64-v8a, armeabi-v7a)",
    "APK - Single universal APK",
    "AAB - Android App Bundle (for Play Store)",
    "Both APK (split) and AAB",
};

inline constexpr std::string_view kDiscordWebhookPlaceholder = "${DISCORD_WEBHOOK_URL}";
inline constexpr std::string_view kSftpPasswordPlaceholder = "${SFTP_PASSWORD}";
inline constexpr std::string_view kWizardEmbedTitle = "New Build Available!";
inline constexpr bool kWizardIncludeCommits = true;

// The Flutter build of `flavor` with `flutter_command` ("flutter" or "fvm flutter"). A
// flavor name that the shell would read as more than a plain word is quoted inside the
// commands, so that a folder name cannot change what they run.
FlavorConfig wizard_flavor(std::string_view flavor, std::string_view flutter_command,
                           OutputKind kind);

DiscordConfig wizard_discord();

GitConfig wizard_git();

}  // namespace trovela
