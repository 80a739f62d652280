// Loading trovela.yaml with its local overlay.
#include "config/loader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "config/config_yaml.hpp"
#include "config/expanded_document.hpp"
#include "config/gitignore.hpp"
#include "config/overlay.hpp"
#include "config/yaml_values.hpp"
#include "core/error.hpp"
#include "core/files/file.hpp"

namespace fs = std::filesystem;

namespace trovela {

// Worked cases: `cfg/trovela.yaml` gives `cfg/trovela.local.yaml`, `deploy.yml` gives
// `deploy.local.yml`, and `release` with no extension gives `release.local.yaml`.
fs::path local_config_path(const fs::path& main_path)
{
    const fs::path file_name = main_path.filename();
    std::string stem = file_name.stem().string();
    std::string extension = file_name.extension().string();
    if (stem.empty()) {
        stem = "trovela";
    }
    // substr(1) drops the leading dot that extension() keeps.
    extension = extension.empty() ? "yaml" : extension.substr(1);
    return main_path.parent_path() / fmt::format("{}.local.{}", stem, extension);
}

Config load_config(const fs::path& main_path)
{
    return load_config(main_path, LocalFileUpkeep::now);
}

// Applies the same path rule as loading and does nothing when no local file exists, so it can be
// called after any load made with LocalFileUpkeep::later.
void keep_local_config_ignored(const fs::path& main_path)
{
    const fs::path local_path = local_config_path(main_path);
    if (path_entry_exists(local_path)) {
        ensure_local_config_ignored(local_path);
    }
}

// Each stage runs inside with_context, so a failure carries that stage's message on top of its
// cause. The local file is parsed as an ExpandedDocument rather than a Config because it only
// supplies overrides to merge.
Config load_config(const fs::path& main_path, LocalFileUpkeep upkeep)
{
    const std::string text =
        with_context(fmt::format("Failed to read config file: {}", main_path.string()),
                     [&] { return read_text_file(main_path, kSmallFileLimit); });
    Config config = with_context("Failed to parse config YAML", [&] { return parse_config(text); });

    const fs::path local_path = local_config_path(main_path);
    if (!path_entry_exists(local_path)) {
        return config;
    }
    const std::string local_text =
        with_context(fmt::format("Failed to read local config: {}", local_path.string()),
                     [&] { return read_text_file(local_path, kSmallFileLimit); });
    const ExpandedDocument overlay = with_context("Failed to parse local config YAML", [&] {
        ExpandedDocument document = parse_expanded_document(local_text);
        // Duplicate keys are refused here explicitly: the overlay is merged leniently through
        // member(), which would otherwise take the first of the duplicates without complaint.
        yaml::check_unique_keys(document.root, "");
        return document;
    });
    // Names already unset in the main file are skipped, so a variable unset in both files is
    // listed only once.
    const std::unordered_set<std::string> main_unset(config.unset_variables.begin(),
                                                     config.unset_variables.end());
    for (const std::string& name : overlay.unset_variables) {
        if (!main_unset.contains(name)) {
            config.unset_variables.push_back(name);
        }
    }
    // The overlay goes in after the main file is fully parsed, so its values replace the main
    // file's values field by field.
    merge_overlay(config, overlay.root);
    // Runs only after the local file has been read, parsed and merged, so a local file that fails
    // to load is never added to `.gitignore`.
    if (upkeep == LocalFileUpkeep::now) {
        ensure_local_config_ignored(local_path);
    }
    return config;
}

}  // namespace trovela
