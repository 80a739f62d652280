// Layering the local file over the shared configuration.
#include "config/overlay.hpp"

#include <limits>

#include "config/config_yaml.hpp"
#include "config/yaml_values.hpp"
#include "core/error.hpp"

namespace trovela {

namespace {

void replace_text(std::string& target, const YAML::Node& section, const char* key)
{
    if (auto text = yaml::as_text(yaml::member(section, key))) {
        target = *text;
    }
}

void set_text(std::optional<std::string>& target, const YAML::Node& section, const char* key)
{
    if (auto text = yaml::as_text(yaml::member(section, key))) {
        target = *text;
    }
}

template <typename Integer>
void replace_unsigned(Integer& target, const YAML::Node& section, const char* key)
{
    if (auto value =
            yaml::as_unsigned(yaml::member(section, key), std::numeric_limits<Integer>::max())) {
        target = static_cast<Integer>(*value);
    }
}

void replace_bool(bool& target, const YAML::Node& section, const char* key)
{
    if (auto value = yaml::as_bool(yaml::member(section, key))) {
        target = *value;
    }
}

// Reads a whole section for a shared file that lacks it; nothing when it is incomplete.
template <typename Section, typename Parse>
std::optional<Section> whole_section(const YAML::Node& node, const char* key, Parse parse)
{
    try {
        return parse(node, std::string(key));
    } catch (const Error&) {
        return std::nullopt;
    }
}

void merge_upload(std::optional<UploadConfig>& upload, const YAML::Node& section)
{
    if (!upload) {
        upload = whole_section<UploadConfig>(section, "upload", parse_upload_section);
        return;
    }
    replace_text(upload->host, section, "host");
    replace_text(upload->username, section, "username");
    set_text(upload->password, section, "password");
    set_text(upload->private_key, section, "private_key");
    replace_text(upload->remote_dir, section, "remote_dir");
    replace_unsigned(upload->port, section, "port");
}

void merge_discord(std::optional<DiscordConfig>& discord, const YAML::Node& section)
{
    if (!discord) {
        discord = whole_section<DiscordConfig>(section, "discord", parse_discord_section);
        return;
    }
    const YAML::Node webhooks = yaml::member(section, "webhooks");
    if (webhooks.IsSequence()) {
        discord->webhooks.clear();
        for (const auto& item : webhooks) {
            // Items that are no scalars (lists, mappings, null) are dropped.
            if (auto text = yaml::as_text(item)) {
                discord->webhooks.push_back(*text);
            }
        }
    }
    replace_unsigned(discord->embed_color, section, "embed_color");
    replace_text(discord->embed_title, section, "embed_title");
    replace_bool(discord->include_commits, section, "include_commits");
}

void merge_project(ProjectConfig& project, const YAML::Node& section)
{
    replace_text(project.name, section, "name");
    replace_text(project.type, section, "type");
    set_text(project.bundle_id, section, "bundle_id");
    set_text(project.download_base_url, section, "download_base_url");
    replace_text(project.output_naming, section, "apk_naming");
}

void merge_stowline(std::optional<StowlineConfig>& stowline, const YAML::Node& section)
{
    if (!stowline) {
        stowline = whole_section<StowlineConfig>(section, "stowline", parse_stowline_section);
        return;
    }
    replace_text(stowline->api_url, section, "api_url");
    replace_text(stowline->api_key, section, "api_key");
    replace_text(stowline->channel, section, "channel");
    set_text(stowline->platform, section, "platform");
    set_text(stowline->changelog_template, section, "changelog_template");
    replace_unsigned(stowline->chunk_size, section, "chunk_size");
    replace_bool(stowline->create_as_draft, section, "create_as_draft");
}

}  // namespace

void merge_overlay(Config& config, const YAML::Node& overlay)
{
    const auto section = [&](const char* key) -> YAML::Node {
        const YAML::Node node = yaml::member(overlay, key);
        return node.IsMap() ? node : YAML::Node(YAML::NodeType::Undefined);
    };
    if (const YAML::Node upload = section("upload"); upload.IsDefined()) {
        merge_upload(config.upload, upload);
    }
    if (const YAML::Node discord = section("discord"); discord.IsDefined()) {
        merge_discord(config.discord, discord);
    }
    if (const YAML::Node project = section("project"); project.IsDefined()) {
        merge_project(config.project, project);
    }
    if (const YAML::Node stowline = section("stowline"); stowline.IsDefined()) {
        merge_stowline(config.stowline, stowline);
    }
}

}  // namespace trovela
