// The `validate` check of a loaded configuration.
#include "config/validate.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "config/command_guard.hpp"
#include "config/validate_warnings.hpp"
#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/terminal/console.hpp"

namespace trovela {

namespace {

// Each configured route must have its required fields non-empty. The first empty field throws, so
// an SFTP section with an empty username stops validation before Stowline is checked. Having
// neither route is only a warning.
void check_upload_routes(const Config& config)
{
    if (config.upload) {
        if (config.upload->host.empty()) {
            throw Error("Upload host is empty");
        }
        if (config.upload->username.empty()) {
            throw Error("Upload username is empty");
        }
        console::out_line("  {} SFTP upload config is valid", console::check());
        // The key file problem is only a warning printed after the passed line, so a missing key
        // never makes validation fail.
        warn_unreadable_private_key(*config.upload);
    }
    if (config.stowline) {
        if (config.stowline->api_url.empty()) {
            throw Error("Stowline API URL is empty");
        }
        if (config.stowline->api_key.empty()) {
            throw Error("Stowline API key is empty");
        }
        console::out_line("  {} Stowline config is valid", console::check());
    }
    // Reached only when no route threw, so a config without any upload method still validates.
    if (!config.upload && !config.stowline) {
        console::out_line("  {} no upload method configured (neither SFTP nor Stowline)",
                          console::warning_sign());
    }
}

// A discord section whose webhooks are all empty strings only warns, since empty webhooks switch
// notifications off rather than break a release.
void check_discord(const Config& config)
{
    if (!config.discord) {
        return;
    }
    const auto& webhooks = config.discord->webhooks;
    if (std::any_of(webhooks.begin(), webhooks.end(),
                    [](const std::string& url) { return !url.empty(); })) {
        console::out_line("  {} discord config is valid", console::check());
    } else {
        console::out_line("  {} discord webhooks are empty (notifications disabled)",
                          console::warning_sign());
    }
    // The title length is checked even when every webhook is empty.
    warn_long_embed_title(*config.discord);
}

}  // namespace

// The checks run in a fixed order and the first failure throws, so the lines printed before it
// show what had already passed. Warnings never stop validation.
void validate_config(const Config& config, const ProjectTypeFacts& project_type)
{
    console::out_line("{} Validating config...", console::arrow());
    // Reference warnings are printed first, so they appear even when a later check throws.
    warn_unexpanded_references(config);
    if (!project_type.known) {
        warn_unknown_project_type(config.project.type, project_type.known_types);
    }

    const std::string& version_file = project_type.version_file;
    // version_file is used as given, relative to the current folder, so this check passes only
    // when validation runs where that file lies.
    if (!path_exists(version_file)) {
        throw Error(fmt::format("Version file not found at: {}", version_file));
    }
    console::out_line("  {} {} found", console::check(), version_file);
    warn_unknown_naming_placeholders(config.project.output_naming);

    for (const auto& [key, flavor] : config.flavors) {
        // A flavor without build commands cannot produce output; the loop throws at the first such
        // flavor in the configuration's order, before later flavors are checked.
        if (flavor.build_commands.empty()) {
            throw Error(fmt::format("Flavor '{}' has no build commands", key));
        }
        check_dangerous_commands(flavor.build_commands);
        console::out_line("  {} flavor '{}' is valid", console::check(), key);
    }

    check_upload_routes(config);
    check_discord(config);

    console::out_line("");
    console::out_line("{} Config is valid!", console::check_bold());
}

}  // namespace trovela
