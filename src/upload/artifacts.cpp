// upload: finding and naming the artifacts, the SFTP route and the upload command.
// Artifact discovery over the glob walker, architecture labels and remote names.
#include "upload/artifacts.hpp"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <utility>

#include "core/error.hpp"
#include "core/files/glob.hpp"
#include "core/terminal/console.hpp"
#include "core/text/regex.hpp"
#include "core/text/terminal_safe.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8_lossy.hpp"

namespace trovela {

namespace {

// The last path component; empty for a path that ends in a folder reference.
std::string_view file_name_of(std::string_view path)
{
    // Only '/' is treated as a separator; a path with none is its own name.
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A trailing ".." yields an empty name, and so no extension.
    return name == ".." ? std::string_view{} : name;
}

// The text after the last "." of the file name, unless the only "." starts the name.
std::optional<std::string_view> extension_of(std::string_view path)
{
    const std::string_view name = file_name_of(path);
    const size_t dot = name.rfind('.');
    // No dot, or only a leading dot as in ".hidden", means no extension. "bundle.tar.gz" gives
    // "gz".
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return name.substr(dot + 1);
}

// The file name without its extension (as `extension_of` finds it): "app-release" for
// "out/app-release.apk", "bundle.tar" for "bundle.tar.gz", ".hidden" for ".hidden".
std::string_view stem_of(std::string_view path)
{
    const std::string_view name = file_name_of(path);
    const std::optional<std::string_view> extension = extension_of(path);
    // Removes the extension and its dot: 13 characters of "app-release.apk" minus 3 minus 1 leaves
    // "app-release".
    return extension ? name.substr(0, name.size() - extension->size() - 1) : name;
}

}  // namespace

std::vector<std::string> discover_artifacts(const std::vector<std::string>& patterns,
                                            std::string_view flavor, std::string_view semver)
{
    // Compiled once for all patterns; it finds names that carry three dot-separated runs of
    // digits.
    const Regex version_filter = Regex::compile(R"(\d+\.\d+\.\d+)");
    std::vector<std::string> candidates;
    for (const std::string& pattern : patterns) {
        const std::string expanded = replace_all(pattern, "{flavor}", flavor);
        std::vector<GlobItem> items;
        try {
            items = expand_glob(expanded);
        } catch (const Error& error) {
            throw Error(fmt::format("Invalid glob pattern: {}", error.message()));
        }
        for (GlobItem& item : items) {
            // Items that carry an error are reported and skipped, and the walk continues with the
            // remaining items.
            if (!item.is_match()) {
                console::err_line("Warning: glob error: {}", terminal_safe_line(item.error));
                continue;
            }
            // The lossy UTF-8 name is used only for filtering; the stored path keeps its original
            // bytes.
            const std::string name = utf8_lossy(file_name_of(item.path));
            // With semver "1.2.0", "app-1.1.0.apk" is dropped, "app-1.2.0.apk" kept, and "app.apk"
            // kept because it has no triple.
            if (version_filter.is_match(name) && !contains(name, semver)) {
                continue;  // an artifact of another version left in the output folder
            }
            candidates.push_back(std::move(item.path));
        }
    }
    return candidates;
}

std::string detect_name_architecture(std::string_view path)
{
    // Every check searches the whole path, so folder names can decide the label too.
    const auto has = [&](std::string_view part) { return contains(path, part); };
    // The first matching rule wins, so order matters. "-setup.exe" is caught before the generic
    // ".exe" rule, and "x86_64" is tested before "x86", which it contains.
    if (path.ends_with(".aab")) {
        return "bundle";
    }
    if (has("-setup.exe") || has("-installer.exe")) {
        return "windows-x64";
    }
    if (has("-linux-x64")) {
        return "linux-x64";
    }
    if (has("-linux-arm64")) {
        return "linux-arm64";
    }
    if (has("-macos-x64") || has("-macos-intel")) {
        return "macos-x64";
    }
    if (has("-macos-arm64") || has("-macos-apple")) {
        return "macos-arm64";
    }
    // A plain ".exe" counts as Windows only when "setup" appears nowhere in the path.
    if (path.ends_with(".exe") && !has("setup")) {
        return "windows-x64";
    }
    if (has("arm64-v8a") || has("arm64_v8a")) {
        return "arm64-v8a";
    }
    if (has("armeabi-v7a") || has("armeabi_v7a")) {
        return "armeabi-v7a";
    }
    if (has("x86_64")) {
        return "x86_64";
    }
    if (has("x86")) {
        return "x86";
    }
    return "universal";
}

std::string render_remote_name(std::string_view naming_template, std::string_view project_name,
                               const std::optional<std::string>& bundle_id, const Version& version,
                               std::string_view flavor, std::string_view architecture,
                               std::string_view path)
{
    const std::optional<std::string_view> extension = extension_of(path);
    // A version without a build number fills {build} with "0".
    const std::string build = version.build ? std::to_string(*version.build) : "0";
    // One value per placeholder of kNamingPlaceholders, in its order.
    const std::array<std::string, std::size(kNamingPlaceholders)> values = {
        std::string(project_name),
        bundle_id.value_or(std::string(project_name)),
        version_text(version),
        semver_text(version),
        build,
        std::string(flavor),
        std::string(architecture),
        std::string(extension.value_or("")),
        std::string(stem_of(path)),
    };
    std::string name(naming_template);
    // Placeholders are replaced one after another on the growing text, each in every place it
    // occurs.
    for (size_t i = 0; i < values.size(); ++i) {
        name = replace_all(name, kNamingPlaceholders[i], values[i]);
    }
    // For template "{name}-{version}" and "out/app.apk", ".apk" is appended. It is not added again
    // when the rendered name already ends with ".apk".
    if (!contains(naming_template, "{ext}") && extension) {
        const std::string suffix = "." + std::string(*extension);
        if (!name.ends_with(suffix)) {
            name += suffix;
        }
    }
    return name;
}

std::vector<UploadMapping> build_upload_mappings(const Config& config, std::string_view flavor,
                                                 const Version& version,
                                                 const std::vector<std::string>& candidates)
{
    std::vector<UploadMapping> mappings;
    mappings.reserve(candidates.size());
    for (const std::string& path : candidates) {
        // Each candidate's architecture label comes from its own path, so names differ per
        // artifact only through the placeholders the template uses.
        mappings.push_back(UploadMapping{
            .local_path = path,
            .remote_name = render_remote_name(config.project.output_naming, config.project.name,
                                              config.project.bundle_id, version, flavor,
                                              detect_name_architecture(path), path),
        });
    }
    return mappings;
}

}  // namespace trovela
