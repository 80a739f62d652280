// The configuration as the text of a trovela.yaml file.
#include "interactive/config_document.hpp"

#include "interactive/yaml_writer.hpp"

namespace trovela {

namespace {

using yaml_out::Mapping;
using yaml_out::Node;
using yaml_out::Null;
using yaml_out::Sequence;

Node optional_text(const std::optional<std::string>& text)
{
    return text ? Node(*text) : Node(Null{});
}

Node text_list(const std::vector<std::string>& items)
{
    return Sequence(items.begin(), items.end());
}

template <typename Section, typename Convert>
Node optional_section(const std::optional<Section>& section, Convert convert)
{
    return section ? Node(convert(*section)) : Node(Null{});
}

Mapping project_node(const ProjectConfig& project)
{
    return {{"name", project.name},
            {"bundle_id", optional_text(project.bundle_id)},
            {"type", project.type},
            {"download_base_url", optional_text(project.download_base_url)},
            {"output_naming", project.output_naming}};
}

Mapping flavor_node(const FlavorConfig& flavor)
{
    Mapping env;
    for (const auto& [name, value] : flavor.env) {
        env.emplace_back(name, value);
    }
    return {{"display_name", optional_text(flavor.display_name)},
            {"build_commands", text_list(flavor.build_commands)},
            {"single_apk", flavor.single_apk},
            {"output_paths", text_list(flavor.output_paths)},
            {"env", std::move(env)}};
}

Mapping upload_node(const UploadConfig& upload)
{
    return {{"host", upload.host},
            {"port", std::uint64_t{upload.port}},
            {"username", upload.username},
            {"password", optional_text(upload.password)},
            {"private_key", optional_text(upload.private_key)},
            {"remote_dir", upload.remote_dir}};
}

Mapping stowline_node(const StowlineConfig& stowline)
{
    return {{"api_url", stowline.api_url},
            {"api_key", stowline.api_key},
            {"channel", stowline.channel},
            {"platform", optional_text(stowline.platform)},
            {"chunk_size", stowline.chunk_size},
            {"create_as_draft", stowline.create_as_draft},
            {"changelog_template", optional_text(stowline.changelog_template)}};
}

Mapping discord_node(const DiscordConfig& discord)
{
    return {{"webhooks", text_list(discord.webhooks)},
            {"embed_color", std::uint64_t{discord.embed_color}},
            {"embed_title", discord.embed_title},
            {"include_commits", discord.include_commits}};
}

Mapping git_node(const GitConfig& git)
{
    return {{"enabled", git.enabled},
            {"build_cache", git.build_cache},
            {"auto_commit_bump", git.auto_commit_bump},
            {"bump_commit_message", git.bump_commit_message}};
}

}  // namespace

std::string render_config_file(const Config& config)
{
    Mapping flavors;
    for (const auto& [key, flavor] : config.flavors) {
        flavors.emplace_back(key, flavor_node(flavor));
    }
    const Mapping root{
        {"project", project_node(config.project)},
        {"flavors", std::move(flavors)},
        {"upload", optional_section(config.upload, upload_node)},
        {"stowline", optional_section(config.stowline, stowline_node)},
        {"discord", optional_section(config.discord, discord_node)},
        {"git", optional_section(config.git, git_node)},
    };
    return std::string(kConfigFileHeader) + yaml_out::write_document(root);
}

}  // namespace trovela
