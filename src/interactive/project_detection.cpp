// What the init wizard learns from the project folder.
#include "interactive/project_detection.hpp"

#include <algorithm>
#include <array>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// An empty base leaves the relative path as it is, which resolves against the current folder.
fs::path below(const fs::path& base, std::string_view relative)
{
    return base.empty() ? path_from_utf8(relative) : base / path_from_utf8(relative);
}

// Strips every repeated leading and trailing quote, not just one matched pair: `""x""` gives `x`,
// and an unbalanced `"x` also gives `x`.
std::string_view strip_surrounding(std::string_view text, char quote)
{
    while (!text.empty() && text.front() == quote) {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == quote) {
        text.remove_suffix(1);
    }
    return text;
}

// The flavor folders of one Android source folder, or nothing when it cannot be listed.
std::vector<std::string> flavor_folders(const fs::path& source_folder)
{
    // These are standard source-set folders, not flavors, so they are skipped.
    constexpr std::array<std::string_view, 6> kNotFlavors = {"main",    "debug", "release",
                                                             "profile", "test",  "androidTest"};
    std::vector<std::string> flavors;
    std::error_code error;
    // The error-code forms mean a missing or unlistable folder yields an empty list instead of
    // throwing. An error during iteration stops the loop and keeps the names found so far.
    fs::directory_iterator entries(source_folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (std::find(kNotFlavors.begin(), kNotFlavors.end(), name) != kNotFlavors.end()) {
            continue;
        }
        // A name that is not UTF-8 cannot be written into the configuration.
        std::error_code ignored;
        if (is_valid_utf8(name) && entries->is_directory(ignored)) {
            flavors.push_back(name);
        }
    }
    return flavors;
}

}  // namespace

std::optional<std::string> pubspec_value(std::string_view text, std::string_view key)
{
    const std::string prefix = std::string(key) + ":";
    // The BOM is stripped so that a key on the very first line still matches its prefix.
    for (const std::string_view line : split_lines(strip_bom(text))) {
        const std::string_view trimmed = trim(line);
        if (!trimmed.starts_with(prefix)) {
            continue;
        }
        // Double quotes are removed before single ones: `version: "1.2.3+4"` gives `1.2.3+4`, but
        // `'"x"'` keeps its inner double quotes and gives `"x"`.
        const std::string_view value =
            strip_surrounding(strip_surrounding(trim(trimmed.substr(prefix.size())), '"'), '\'');
        // A key with an empty value, such as `name:` opening a block, does not end the search; a
        // later matching line may still supply the value.
        if (!value.empty()) {
            return std::string(value);
        }
    }
    return std::nullopt;
}

ProjectDetection detect_project(const fs::path& base)
{
    ProjectDetection detection;
    for (const char* candidate : {"pubspec.yaml", "app/pubspec.yaml", "../pubspec.yaml"}) {
        const fs::path path = below(base, candidate);
        if (!path_exists(path)) {
            continue;
        }
        // The path is recorded as tried (relative), and before the read, so a pubspec that cannot
        // be read is still reported.
        detection.pubspec_path = candidate;
        try {
            const std::string text = read_text_file(path, kLargeFileLimit);
            detection.name = pubspec_value(text, "name");
            detection.version = pubspec_value(text, "version");
        } catch (const Error&) {
            // An unreadable pubspec is still shown; it only gives no values.
        }
        // Only the first existing candidate is looked at, even if reading it failed.
        break;
    }
    for (const char* candidate : {"android/app/src", "app/android/app/src", "../android/app/src"}) {
        // Each candidate overwrites the list, and the loop stops at the first non-empty one; when
        // none lists a flavor, the result stays empty.
        detection.flavors = flavor_folders(below(base, candidate));
        if (!detection.flavors.empty()) {
            break;
        }
    }
    detection.fvm = path_exists(below(base, ".fvm")) || path_exists(below(base, ".fvmrc"));
    return detection;
}

std::string detect_project_type(const fs::path& base)
{
    // Cargo is checked before FVM, so a folder holding both Cargo.toml and .fvm is reported as a
    // cargo project.
    const bool cargo = path_exists(below(base, "Cargo.toml"));
    if (cargo && path_exists(below(base, "installer"))) {
        return "cargo+iss";
    }
    if (cargo) {
        return "cargo";
    }
    if (path_exists(below(base, ".fvm")) || path_exists(below(base, ".fvmrc"))) {
        return "fvm";
    }
    return "flutter";
}

}  // namespace trovela
