// The keys of the configuration, described once per section. Reading the file, layering the
// local file over it, writing it from the init wizard and documenting it all walk these
// tables, so a key is added or changed in one place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "config/config.hpp"

namespace trovela {

// The member of a section record that holds a key. Its C++ type is the key's YAML type:
// text; text that may be absent (written as null); a list of text; a mapping of text to
// text; true or false; an integer from 0 to the maximum of its unsigned type.
template <typename Section>
using FieldMember =
    std::variant<std::string Section::*, std::optional<std::string> Section::*,
                 std::vector<std::string> Section::*, TextMap Section::*, bool Section::*,
                 std::uint16_t Section::*, std::uint32_t Section::*, std::uint64_t Section::*>;

// The types of integer keys (bool is an unsigned integral type too, but not a number here).
template <typename T>
concept UnsignedNumber = std::is_unsigned_v<T> && !std::is_same_v<T, bool>;

// What the local file may do with a key: nothing, replace it under the same key, or replace
// it under its alias only (the local file sets the naming template as `apk_naming` alone).
enum class LocalOverride { none, by_key, by_alias };

// One key of a section. An absent key that is not required keeps the value of the member in
// a default-constructed record, which is its default (see the constants in config.hpp).
template <typename Section>
struct Field {
    using section_type = Section;

    std::string_view key;
    FieldMember<Section> member;
    bool required = false;
    // Another spelling of the key in the shared file; giving both is a duplicate key.
    std::string_view alias = {};
    LocalOverride local = LocalOverride::none;
    std::string_view description = {};
};

// The table of each section record, in the order its keys are read and written.
template <typename Section>
struct SectionFields;

template <>
struct SectionFields<ProjectConfig> {
    static constexpr std::array<Field<ProjectConfig>, 5> fields{{
        {.key = "name",
         .member = &ProjectConfig::name,
         .required = true,
         .local = LocalOverride::by_key,
         .description = "The project's name: shown in the run banner, the menu and the "
                        "notification; {name} of the naming template; the application "
                        "identifier on the release server when bundle_id is absent."},
        {.key = "bundle_id",
         .member = &ProjectConfig::bundle_id,
         .local = LocalOverride::by_key,
         .description = "The application identifier: {bundle_id} of the naming template and "
                        "the application on the release server."},
        {.key = "type",
         .member = &ProjectConfig::type,
         .local = LocalOverride::by_key,
         .description = "The project type, which selects the version files and the bump "
                        "rules."},
        {.key = "download_base_url",
         .member = &ProjectConfig::download_base_url,
         .local = LocalOverride::by_key,
         .description = "Base of the public download links of SFTP uploads."},
        {.key = "output_naming",
         .member = &ProjectConfig::output_naming,
         .alias = "apk_naming",
         .local = LocalOverride::by_alias,
         .description = "Template of the remote file name of each artifact."},
    }};
};

// `env_from_environment` is no key: the reader derives it from `env`.
template <>
struct SectionFields<FlavorConfig> {
    static constexpr std::array<Field<FlavorConfig>, 5> fields{{
        {.key = "display_name",
         .member = &FlavorConfig::display_name,
         .description = "The flavor's name for people; the key is shown when absent."},
        {.key = "build_commands",
         .member = &FlavorConfig::build_commands,
         .required = true,
         .description = "Shell commands that build the flavor, run in order."},
        {.key = "single_apk",
         .member = &FlavorConfig::single_apk,
         .description = "True when the flavor builds a single package (one universal APK or "
                        "one app bundle), false when it builds APKs split per ABI."},
        {.key = "output_paths",
         .member = &FlavorConfig::output_paths,
         .required = true,
         .description = "Glob patterns of the built artifacts; {flavor} stands for the "
                        "flavor's key."},
        {.key = "env",
         .member = &FlavorConfig::env,
         .description = "Environment variables set for the build commands."},
    }};
};

template <>
struct SectionFields<UploadConfig> {
    static constexpr std::array<Field<UploadConfig>, 6> fields{{
        {.key = "host",
         .member = &UploadConfig::host,
         .required = true,
         .local = LocalOverride::by_key,
         .description = "Host name or address of the SFTP server."},
        {.key = "port",
         .member = &UploadConfig::port,
         .local = LocalOverride::by_key,
         .description = "TCP port of the SFTP server."},
        {.key = "username",
         .member = &UploadConfig::username,
         .required = true,
         .local = LocalOverride::by_key,
         .description = "Login name."},
        {.key = "password",
         .member = &UploadConfig::password,
         .local = LocalOverride::by_key,
         .description = "Password for password login, or the pass phrase of private_key."},
        {.key = "private_key",
         .member = &UploadConfig::private_key,
         .local = LocalOverride::by_key,
         .description = "Path of a private key file; when present, key login is used."},
        {.key = "remote_dir",
         .member = &UploadConfig::remote_dir,
         .local = LocalOverride::by_key,
         .description = "Remote directory; \".\" or empty means the login directory."},
    }};
};

template <>
struct SectionFields<StowlineConfig> {
    static constexpr std::array<Field<StowlineConfig>, 7> fields{{
        {.key = "api_url",
         .member = &StowlineConfig::api_url,
         .required = true,
         .local = LocalOverride::by_key,
         .description = "Base URL of the release server's API."},
        {.key = "api_key",
         .member = &StowlineConfig::api_key,
         .local = LocalOverride::by_key,
         .description = "Key sent with every request; required by every server operation."},
        {.key = "channel",
         .member = &StowlineConfig::channel,
         .local = LocalOverride::by_key,
         .description = "Release channel used when the command line gives none."},
        {.key = "platform",
         .member = &StowlineConfig::platform,
         .local = LocalOverride::by_key,
         .description = "Platform reported for every uploaded file; derived from each file "
                        "when absent."},
        {.key = "chunk_size",
         .member = &StowlineConfig::chunk_size,
         .local = LocalOverride::by_key,
         .description = "Chunk size in bytes requested when an upload starts."},
        {.key = "create_as_draft",
         .member = &StowlineConfig::create_as_draft,
         .local = LocalOverride::by_key,
         .description = "Create the uploaded version unpublished."},
        {.key = "changelog_template",
         .member = &StowlineConfig::changelog_template,
         .local = LocalOverride::by_key,
         .description = "Kept with the file; no operation reads it."},
    }};
};

template <>
struct SectionFields<DiscordConfig> {
    static constexpr std::array<Field<DiscordConfig>, 4> fields{{
        {.key = "webhooks",
         .member = &DiscordConfig::webhooks,
         .required = true,
         .local = LocalOverride::by_key,
         .description = "Webhook URLs, posted to in order; empty entries are skipped."},
        {.key = "embed_color",
         .member = &DiscordConfig::embed_color,
         .local = LocalOverride::by_key,
         .description = "Colour of the message embed."},
        {.key = "embed_title",
         .member = &DiscordConfig::embed_title,
         .local = LocalOverride::by_key,
         .description = "Title of the message embed."},
        {.key = "include_commits",
         .member = &DiscordConfig::include_commits,
         .local = LocalOverride::by_key,
         .description = "Add the commits made since the last notification."},
    }};
};

template <>
struct SectionFields<GitConfig> {
    static constexpr std::array<Field<GitConfig>, 4> fields{{
        {.key = "enabled",
         .member = &GitConfig::enabled,
         .description = "Allows the bump commit and the record of the notified commit."},
        {.key = "build_cache",
         .member = &GitConfig::build_cache,
         .description = "Path, relative to the working tree, of the file that holds the last "
                        "notified commit."},
        {.key = "auto_commit_bump",
         .member = &GitConfig::auto_commit_bump,
         .description = "Kept with the file; no operation reads it."},
        {.key = "bump_commit_message",
         .member = &GitConfig::bump_commit_message,
         .description = "Message of the bump commit; {version} is replaced by the new "
                        "version."},
    }};
};

template <typename Section>
constexpr std::span<const Field<Section>> fields_of()
{
    return SectionFields<Section>::fields;
}

// True when `predicate` holds for some key of the section.
template <typename Section, typename Predicate>
constexpr bool any_field(Predicate predicate)
{
    for (const Field<Section>& field : fields_of<Section>()) {
        if (predicate(field)) {
            return true;
        }
    }
    return false;
}

// True when `predicate` (taking a field of any section) holds for some key of any section.
template <typename Predicate>
constexpr bool any_config_field(Predicate predicate)
{
    return any_field<ProjectConfig>(predicate) || any_field<FlavorConfig>(predicate) ||
           any_field<UploadConfig>(predicate) || any_field<StowlineConfig>(predicate) ||
           any_field<DiscordConfig>(predicate) || any_field<GitConfig>(predicate);
}

// Every key is described; a required key is looked up under its own name only, so it has no
// alias; a key that the local file overrides under its alias has one.
static_assert(!any_config_field([](const auto& field) {
    return field.key.empty() || field.description.empty() ||
           (field.required && !field.alias.empty()) ||
           (field.local == LocalOverride::by_alias && field.alias.empty());
}));

// True when the local file may change some key of the section.
template <typename Section>
constexpr bool local_may_override()
{
    return any_field<Section>(
        [](const Field<Section>& field) { return field.local != LocalOverride::none; });
}

// The member of Config that holds a section. Its type says how the section is present:
// ProjectConfig is required, the flavors are a mapping from key to FlavorConfig (empty when
// absent), and an optional section that is absent or null is not configured.
using SectionMember =
    std::variant<ProjectConfig Config::*, FlavorMap Config::*,
                 std::optional<UploadConfig> Config::*, std::optional<StowlineConfig> Config::*,
                 std::optional<DiscordConfig> Config::*, std::optional<GitConfig> Config::*>;

struct ConfigSection {
    std::string_view key;
    SectionMember member;
    std::string_view description;
};

// The sections of the document, in the order they are read and written.
inline constexpr std::array<ConfigSection, 6> kConfigSections{{
    {"project", &Config::project, "The project."},
    {"flavors", &Config::flavors, "The build flavors; the key is the name given with -f."},
    {"upload", &Config::upload, "The SFTP server."},
    {"stowline", &Config::stowline, "The release-distribution server."},
    {"discord", &Config::discord, "Discord notifications."},
    {"git", &Config::git, "Git integration."},
}};

}  // namespace trovela
