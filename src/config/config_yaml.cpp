// Reading the configuration document into Config, strictly.
#include "config/config_yaml.hpp"

#include <limits>

#include "config/expanded_document.hpp"
#include "config/yaml_values.hpp"

namespace trovela {

namespace {

constexpr std::uint64_t kMaxPort = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

ProjectConfig parse_project(const YAML::Node& node)
{
    const yaml::MapReader map(node, "project");
    ProjectConfig project;
    project.name = map.required_text("name");
    project.bundle_id = map.optional_text("bundle_id");
    project.type = map.optional_text("type").value_or(std::string(kDefaultProjectType));
    project.download_base_url = map.optional_text("download_base_url");
    project.output_naming = map.optional_text("output_naming", {"apk_naming"})
                                .value_or(std::string(kDefaultOutputNaming));
    return project;
}

// Names of the `env` entries of a flavor whose value took in an environment variable.
std::vector<std::string> env_names_from_environment(const YAML::Node& env,
                                                    const yaml::NodeSet& from_environment)
{
    std::vector<std::string> names;
    if (env.IsMap()) {
        for (const auto& entry : env) {
            if (from_environment.contains(entry.second)) {
                names.push_back(entry.first.Scalar());
            }
        }
    }
    return names;
}

FlavorConfig parse_flavor(const YAML::Node& node, const std::string& path,
                          const yaml::NodeSet& from_environment)
{
    const yaml::MapReader map(node, path);
    FlavorConfig flavor;
    flavor.display_name = map.optional_text("display_name");
    flavor.build_commands = map.required_text_list("build_commands");
    flavor.single_apk = map.bool_or("single_apk", kDefaultSingleApk);
    flavor.output_paths = map.required_text_list("output_paths");
    flavor.env = map.text_map_or_empty("env");
    flavor.env_from_environment = env_names_from_environment(map.find("env"), from_environment);
    return flavor;
}

FlavorMap parse_flavors(const YAML::Node& node, const yaml::NodeSet& from_environment)
{
    FlavorMap flavors;
    if (!yaml::is_set(node)) {
        return flavors;
    }
    const yaml::MapReader map(node, "flavors");
    for (const auto& entry : node) {
        const std::string key = yaml::read_text(entry.first, "flavors.<key>");
        flavors.emplace_back(key, parse_flavor(entry.second, map.path_of(key), from_environment));
    }
    return flavors;
}

GitConfig parse_git(const YAML::Node& node)
{
    const yaml::MapReader map(node, "git");
    GitConfig git;
    git.enabled = map.bool_or("enabled", kDefaultGitEnabled);
    git.build_cache = map.optional_text("build_cache").value_or(std::string(kDefaultBuildCache));
    git.auto_commit_bump = map.bool_or("auto_commit_bump", kDefaultAutoCommitBump);
    git.bump_commit_message =
        map.optional_text("bump_commit_message").value_or(std::string(kDefaultBumpCommitMessage));
    return git;
}

// Reads an optional section: absent or null means not configured.
template <typename Section, typename Parse>
std::optional<Section> optional_section(const yaml::MapReader& root, std::string_view key,
                                        Parse parse)
{
    const YAML::Node node = root.find(key);
    if (!yaml::is_set(node)) {
        return std::nullopt;
    }
    return parse(node, std::string(key));
}

}  // namespace

UploadConfig parse_upload_section(const YAML::Node& node, const std::string& path)
{
    const yaml::MapReader map(node, path);
    UploadConfig upload;
    upload.host = map.required_text("host");
    upload.port = static_cast<std::uint16_t>(map.unsigned_or("port", kDefaultUploadPort, kMaxPort));
    upload.username = map.required_text("username");
    upload.password = map.optional_text("password");
    upload.private_key = map.optional_text("private_key");
    upload.remote_dir = map.optional_text("remote_dir").value_or(std::string(kDefaultRemoteDir));
    return upload;
}

DiscordConfig parse_discord_section(const YAML::Node& node, const std::string& path)
{
    const yaml::MapReader map(node, path);
    DiscordConfig discord;
    discord.webhooks = map.required_text_list("webhooks");
    discord.embed_color =
        static_cast<std::uint32_t>(map.unsigned_or("embed_color", kDefaultEmbedColor, kMaxU32));
    discord.embed_title =
        map.optional_text("embed_title").value_or(std::string(kDefaultEmbedTitle));
    discord.include_commits = map.bool_or("include_commits", kDefaultIncludeCommits);
    return discord;
}

StowlineConfig parse_stowline_section(const YAML::Node& node, const std::string& path)
{
    const yaml::MapReader map(node, path);
    StowlineConfig stowline;
    stowline.api_url = map.required_text("api_url");
    stowline.api_key = map.optional_text("api_key").value_or(std::string(kDefaultStowlineApiKey));
    stowline.channel = map.optional_text("channel").value_or(std::string(kDefaultStowlineChannel));
    stowline.platform = map.optional_text("platform");
    stowline.chunk_size = map.unsigned_or("chunk_size", kDefaultChunkSize, kMaxU64);
    stowline.create_as_draft = map.bool_or("create_as_draft", kDefaultCreateAsDraft);
    stowline.changelog_template = map.optional_text("changelog_template");
    return stowline;
}

Config parse_config(std::string_view text)
{
    const ExpandedDocument document = parse_expanded_document(text);
    const yaml::MapReader root(document.root, "");
    Config config;
    config.project = parse_project(root.required("project"));
    config.flavors = parse_flavors(root.find("flavors"), document.from_environment);
    config.upload = optional_section<UploadConfig>(root, "upload", parse_upload_section);
    config.stowline = optional_section<StowlineConfig>(root, "stowline", parse_stowline_section);
    config.discord = optional_section<DiscordConfig>(root, "discord", parse_discord_section);
    config.git = optional_section<GitConfig>(
        root, "git", [](const YAML::Node& node, const std::string&) { return parse_git(node); });
    config.unset_variables = document.unset_variables;
    return config;
}

}  // namespace trovela
