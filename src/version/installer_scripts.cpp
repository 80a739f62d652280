// The Inno Setup scripts of the Cargo types with an installer.
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/text/regex.hpp"
#include "version/file_edit.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

constexpr std::string_view kInstallerFolder = "./installer";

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

}  // namespace

void plan_installer_scripts(const Version& new_version, PlannedEdits& edits)
{
    static const Regex define = Regex::compile(R"re(#define\s+MyAppVersion\s+"[\d.]+")re");
    if (!path_exists(kInstallerFolder)) {
        return;
    }
    const std::string replacement =
        fmt::format("#define MyAppVersion \"{}\"", semver_text(new_version));
    for (const std::string& name : folder_entries(kInstallerFolder)) {
        if (!is_installer_script(name)) {
            continue;
        }
        const std::string path = fmt::format("{}/{}", kInstallerFolder, name);
        const std::string text =
            edits.read(path, fmt::format("Failed to read .iss file: {}", path));
        std::string updated = define.replace_all(text, replacement);
        if (updated == text) {
            continue;
        }
        edits.add(FileEdit{path, std::move(updated),
                           fmt::format("Failed to write .iss file: {}", path), true});
    }
}

void update_installer_scripts(const Version& new_version)
{
    PlannedEdits edits;
    plan_installer_scripts(new_version, edits);
    apply_planned_edits(edits);
}

}  // namespace trovela
