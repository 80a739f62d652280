// Warnings of `validate` about settings that load well but are bound to fail later.
#include "config/validate_warnings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "config/env_expansion.hpp"
#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/files/user_home.hpp"
#include "core/terminal/console.hpp"

namespace trovela {

namespace {

// Discord refuses an embed whose title is longer (counted in characters).
constexpr size_t kMaxEmbedTitle = 256;

// Uses the same indentation as the passed-check lines of validate, with a warning sign instead of
// the check mark.
void warn(const std::string& text)
{
    console::out_line("  {} {}", console::warning_sign(), text);
}

// Separates items with ", " and puts no separator before the first one; for example {"a", "b",
// "c"} gives "a, b, c", and an empty list gives an empty string.
std::string joined(const auto& items)
{
    std::string text;
    for (const auto& item : items) {
        text += text.empty() ? "" : ", ";
        text += item;
    }
    return text;
}

// Every text of the configuration that some step uses as it is, section by section.
std::vector<std::string_view> used_texts(const Config& config)
{
    // The views point into `config`, so the vector must not outlive it; warn_unexpanded_references
    // uses it only within its own call.
    std::vector<std::string_view> texts;
    const auto add = [&](std::string_view text) { texts.push_back(text); };
    const auto add_optional = [&](const std::optional<std::string>& text) {
        if (text) {
            texts.emplace_back(*text);
        }
    };
    const ProjectConfig& project = config.project;
    add(project.name);
    add_optional(project.bundle_id);
    add(project.type);
    add_optional(project.download_base_url);
    add(project.output_naming);
    // Flavor keys and env names are gathered along with the values. Build commands are left out
    // because the shell expands references there.
    for (const auto& [key, flavor] : config.flavors) {
        add(key);
        add_optional(flavor.display_name);
        std::for_each(flavor.output_paths.begin(), flavor.output_paths.end(), add);
        for (const auto& [name, value] : flavor.env) {
            add(name);
            add(value);
        }
    }
    if (const auto& upload = config.upload) {
        add(upload->host);
        add(upload->username);
        add_optional(upload->password);
        add_optional(upload->private_key);
        add(upload->remote_dir);
    }
    if (const auto& stowline = config.stowline) {
        add(stowline->api_url);
        add(stowline->api_key);
        add(stowline->channel);
        add_optional(stowline->platform);
    }
    if (const auto& discord = config.discord) {
        std::for_each(discord->webhooks.begin(), discord->webhooks.end(), add);
        add(discord->embed_title);
    }
    if (const auto& git = config.git) {
        add(git->build_cache);
        add(git->bump_commit_message);
    }
    return texts;
}

// Counts UTF-8 code points by skipping continuation bytes (those whose top two bits are 10), so a
// character encoded in two bytes counts once. Bytes that are not valid UTF-8 are counted by the
// same rule.
size_t character_count(std::string_view text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

}  // namespace

// Warns only about unset names that also appear as references in texts a step reads. An unset
// variable used only in build commands therefore stays silent.
void warn_unexpanded_references(const Config& config)
{
    // The names referenced where a step reads them, gathered once.
    std::unordered_set<std::string> used;
    for (const std::string_view text : used_texts(config)) {
        for (std::string& name : unexpanded_references(text)) {
            used.insert(std::move(name));
        }
    }
    // Walking config.unset_variables rather than `used` makes the warnings follow the order in
    // which the loader recorded the names.
    for (const std::string& name : config.unset_variables) {
        const std::string reference = "${" + name + "}";
        if (!used.contains(name)) {
            continue;  // only in build commands, or in keys that no step reads
        }
        // A variable that exists yet stayed unexpanded had a value the loader refused, which the
        // message reports as not valid UTF-8. The NUL check keeps getenv from looking up the
        // shorter name that c_str() would end at.
        const bool set = name.find('\0') == std::string::npos && std::getenv(name.c_str());
        warn(fmt::format("environment variable {} is {} ({} stays as written)", name,
                         set ? "not valid UTF-8" : "not set", reference));
    }
}

void warn_unknown_project_type(std::string_view type, const std::vector<std::string>& known_types)
{
    warn(fmt::format("project type '{}' is unknown (known types: {})", type, joined(known_types)));
}

// Finds each `{` followed by a run of letters, digits and underscores that is closed directly by
// `}`. For example, `{name}-{ver}.zip` yields `{name}` and `{ver}`, while `{}`, `{a b}` and an
// unclosed `{x` are skipped. Each unknown placeholder is warned about once, in first-seen order.
void warn_unknown_naming_placeholders(std::string_view naming_template)
{
    std::vector<std::string_view> unknown;
    // Restarting the search at open + 1 lets `{{x}` still find `{x}`: the first `{` fails because
    // the run is empty, and the second one matches.
    for (size_t open = naming_template.find('{'); open != std::string_view::npos;
         open = naming_template.find('{', open + 1)) {
        const size_t close = naming_template.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", open + 1);
        if (close == std::string_view::npos || close == open + 1 || naming_template[close] != '}') {
            continue;
        }
        // The braces are kept, so the comparison against kNamingPlaceholders and the warning both
        // use the braced form.
        const std::string_view placeholder = naming_template.substr(open, close + 1 - open);
        if (std::find(std::begin(kNamingPlaceholders), std::end(kNamingPlaceholders),
                      placeholder) == std::end(kNamingPlaceholders) &&
            std::find(unknown.begin(), unknown.end(), placeholder) == unknown.end()) {
            unknown.push_back(placeholder);
        }
    }
    for (const std::string_view placeholder : unknown) {
        warn(fmt::format("naming template uses the unknown placeholder {} (known: {})", placeholder,
                         joined(kNamingPlaceholders)));
    }
}

// The existence and readability checks use the path after expand_home, while the warnings show the
// key as it is written in the config.
void warn_unreadable_private_key(const UploadConfig& upload)
{
    if (!upload.private_key) {
        return;
    }
    const std::string& key = *upload.private_key;
    std::string path;
    try {
        path = expand_home(key).string();
    } catch (const Error&) {
        return;  // no home folder to look in; the login reports that itself
    }
    // A missing file and an unreadable one get separate messages. unreadable_file_reason gives no
    // reason when the file can be read, and then nothing is printed.
    if (!path_entry_exists(path)) {
        warn(fmt::format("private key file {} does not exist", key));
    } else if (const auto reason = unreadable_file_reason(path)) {
        warn(fmt::format("private key file {} cannot be read: {}", key, *reason));
    }
}

// Compares characters, not bytes: a 200-character title made of two-byte characters (400 bytes)
// passes, while 257 ASCII characters warn.
void warn_long_embed_title(const DiscordConfig& discord)
{
    const size_t length = character_count(discord.embed_title);
    if (length > kMaxEmbedTitle) {
        warn(fmt::format("discord embed title has {} characters (Discord accepts at most {})",
                         length, kMaxEmbedTitle));
    }
}

}  // namespace trovela
