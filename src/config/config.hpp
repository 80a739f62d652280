// The configuration of one project, as read from trovela.yaml and its local overlay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovela {

// Defaults, one per defaulted key; the loader and the init wizard share them.
inline constexpr std::string_view kDefaultConfigPath = "trovela.yaml";
inline constexpr std::string_view kDefaultProjectType = "flutter";
inline constexpr std::string_view kDefaultOutputNaming = "{name}-{version}-{arch}-{flavor}.apk";
inline constexpr bool kDefaultSingleApk = false;
inline constexpr std::uint16_t kDefaultUploadPort = 22;
inline constexpr std::string_view kDefaultRemoteDir = ".";
inline constexpr std::uint32_t kDefaultEmbedColor = 3066993;  // 0x2ECC71
inline constexpr std::string_view kDefaultEmbedTitle = "Build Uploaded!";
inline constexpr bool kDefaultIncludeCommits = false;
inline constexpr bool kDefaultGitEnabled = true;
inline constexpr std::string_view kDefaultBuildCache = ".trovela_cache";
inline constexpr bool kDefaultAutoCommitBump = false;
inline constexpr std::string_view kDefaultBumpCommitMessage = "chore: bump version to {version}";
inline constexpr std::string_view kDefaultStowlineApiKey = "";
inline constexpr std::string_view kDefaultStowlineChannel = "stable";
inline constexpr std::uint64_t kDefaultChunkSize = 10485760;  // 10 MiB
inline constexpr bool kDefaultCreateAsDraft = false;

// The placeholders of `output_naming`, in the order the artifact naming replaces them:
// {stem} last, so that a file's own name is never read as a placeholder.
inline constexpr std::string_view kNamingPlaceholders[] = {
    "{name}",   "{bundle_id}", "{version}", "{semver}", "{build}",
    "{flavor}", "{arch}",      "{ext}",     "{stem}",
};

struct ProjectConfig {
    std::string name;
    std::optional<std::string> bundle_id;
    std::string type{kDefaultProjectType};
    std::optional<std::string> download_base_url;
    // Template of the remote file name of each artifact (kNamingPlaceholders); also read from
    // `apk_naming`.
    std::string output_naming{kDefaultOutputNaming};
};

// Ordered name/value pairs: the order of the file is kept.
using TextMap = std::vector<std::pair<std::string, std::string>>;

struct FlavorConfig {
    std::optional<std::string> display_name;
    std::vector<std::string> build_commands;
    bool single_apk = kDefaultSingleApk;
    std::vector<std::string> output_paths;
    TextMap env;
    // Names of the `env` entries whose value took in an environment variable: as likely as
    // not a secret (a keystore password), so such a value is never shown.
    std::vector<std::string> env_from_environment;
};

// Flavors in the order of the file; keys are unique.
using FlavorMap = std::vector<std::pair<std::string, FlavorConfig>>;

// The SFTP server.
struct UploadConfig {
    std::string host;
    std::uint16_t port = kDefaultUploadPort;
    std::string username;
    std::optional<std::string> password;
    std::optional<std::string> private_key;
    std::string remote_dir{kDefaultRemoteDir};
};

// The release-distribution server.
struct StowlineConfig {
    std::string api_url;
    std::string api_key{kDefaultStowlineApiKey};
    std::string channel{kDefaultStowlineChannel};
    std::optional<std::string> platform;
    std::uint64_t chunk_size = kDefaultChunkSize;
    bool create_as_draft = kDefaultCreateAsDraft;
    std::optional<std::string> changelog_template;
};

struct DiscordConfig {
    std::vector<std::string> webhooks;
    std::uint32_t embed_color = kDefaultEmbedColor;
    std::string embed_title{kDefaultEmbedTitle};
    bool include_commits = kDefaultIncludeCommits;
};

struct GitConfig {
    bool enabled = kDefaultGitEnabled;
    std::string build_cache{kDefaultBuildCache};
    bool auto_commit_bump = kDefaultAutoCommitBump;
    std::string bump_commit_message{kDefaultBumpCommitMessage};
};

struct Config {
    ProjectConfig project;
    FlavorMap flavors;
    std::optional<UploadConfig> upload;
    std::optional<StowlineConfig> stowline;
    std::optional<DiscordConfig> discord;
    std::optional<GitConfig> git;
    // Names of the `${VAR}` references in the files' values that stayed as written because
    // the variable was not set; `validate` warns about those that a setting still holds.
    std::vector<std::string> unset_variables;
};

// The flavor with exactly this key (case-sensitive), or nullptr.
const FlavorConfig* find_flavor(const Config& config, std::string_view key);

// The flavor `key`; throws "Flavor '{}' not found in config" when it is not configured, with
// a second line naming the flavor meant when the key looks like a typo of one.
const FlavorConfig& configured_flavor(const Config& config, std::string_view key);

// The flavor's `env` as it may be shown: a value that took in an environment variable
// is "***".
TextMap shown_env(const FlavorConfig& flavor);

// The name shown to people: the display name when set, else the key.
std::string flavor_label(std::string_view key, const FlavorConfig& flavor);

}  // namespace trovela
