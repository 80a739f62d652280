// The Inno Setup scripts of the Cargo types with an installer.
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/process/platform.hpp"
#include "core/text/regex.hpp"
#include "core/text/text.hpp"
#include "version/file_edit.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

constexpr std::string_view kInstallerFolder = "installer";

// A script's path as the "Updated:" lines and errors name it, in the platform's own form:
// ".\installer\setup.iss" on Windows, "./installer/setup.iss" elsewhere.
std::string installer_script_path(std::string_view name)
{
    return kHostPlatform == Platform::windows ? fmt::format(".\\{}\\{}", kInstallerFolder, name)
                                              : fmt::format("./{}/{}", kInstallerFolder, name);
}

// True when the file name's extension (after its last ".", which is not its first
// character) is exactly "iss".
bool is_installer_script(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "iss";
}

std::vector<std::string> folder_entries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    if (error) {
        throw Error(error.message());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// `text` with the [Setup] section's AppVersion and VersionInfoVersion lines that hold
// `old_version` literally rewritten to `new_version`; a fourth number of VersionInfoVersion
// stays. Lines that take the version from a define ("{#MyAppVersion}") do not match.
std::string with_setup_versions(const std::string& text, const std::string& old_version,
                                const std::string& new_version)
{
    static const Regex section = Regex::compile(R"(^\s*\[([^\]]*)\]\s*(?:;.*)?$)");
    static const Regex directive = Regex::compile(
        R"re(^\s*(?i:(AppVersion|VersionInfoVersion))\s*=\s*("?)(\d+(?:\.\d+)*)\2\s*$)re");
    std::vector<TextReplacement> replacements;
    bool in_setup = false;
    for (const std::string_view line : split_lines(strip_bom(text))) {
        if (const auto header = section.search(line)) {
            in_setup = equals_ignoring_case(trim(*header->group(1)), "Setup");
            continue;
        }
        const auto match = in_setup ? directive.search(line) : std::nullopt;
        if (!match) {
            continue;
        }
        const std::string_view value = *match->group(3);
        const bool four_parts = equals_ignoring_case(*match->group(1), "VersionInfoVersion") &&
                                value.size() > old_version.size() &&
                                value[old_version.size()] == '.' &&
                                value.find('.', old_version.size() + 1) == std::string_view::npos;
        if (value == old_version || (four_parts && value.starts_with(old_version))) {
            const size_t offset =
                static_cast<size_t>(line.data() - text.data()) + match->span(3)->first;
            replacements.push_back({offset, old_version.size(), new_version});
        }
    }
    return apply_replacements(text, std::move(replacements));
}

}  // namespace

std::vector<PlannedEdit> plan_installer_scripts(const Version& old_version,
                                                const Version& new_version)
{
    static const Regex define = Regex::compile(R"re(#define\s+MyAppVersion\s+"[\d.]+")re");
    if (!path_exists(kInstallerFolder)) {
        return {};
    }
    const std::string replacement =
        fmt::format("#define MyAppVersion \"{}\"", semver_text(new_version));
    std::vector<PlannedEdit> edits;
    for (const std::string& name : folder_entries(kInstallerFolder)) {
        if (!is_installer_script(name)) {
            continue;
        }
        const std::string path = installer_script_path(name);
        const std::string text =
            read_text_or_fail(path, fmt::format("Failed to read .iss file: {}", path));
        std::string updated = define.replace_all(text, replacement);
        updated = with_setup_versions(updated, semver_text(old_version), semver_text(new_version));
        if (updated != text) {
            edits.push_back(
                {path, std::move(updated), fmt::format("Failed to write .iss file: {}", path)});
        }
    }
    return edits;
}

}  // namespace trovela
