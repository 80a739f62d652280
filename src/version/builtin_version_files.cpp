// The built-in version files: Cargo.toml and pubspec.yaml.
#include <fmt/format.h>

#include <optional>

#include "core/error.hpp"
#include "core/text/regex.hpp"
#include "core/text/text.hpp"
#include "version/file_edit.hpp"
#include "version/project_type.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// Where a version text stands in a file, before it is parsed.
struct VersionSpot {
    // The offset is counted from the start of the raw file text, including any byte order mark.
    size_t offset;
    size_t length;
};

// This is a pointer difference, so it is meaningful only when `part` views the buffer of `text`
// itself, as the lines split from `strip_bom(text)` do.
size_t offset_in(std::string_view text, std::string_view part)
{
    return static_cast<size_t>(part.data() - text.data());
}

// The text is taken by value and moved into the result, so a later edit replaces exactly these
// bytes of the same text; errors from `parse_version_of` pass through.
FoundVersion parse_at(const fs::path& path, std::string text, VersionSpot spot)
{
    const Version version =
        parse_version_of(path, std::string_view(text).substr(spot.offset, spot.length));
    return FoundVersion{std::move(text), version, spot.offset, spot.length};
}

// The name of the table a TOML header line opens ("workspace.package" for
// "[ workspace . package ]  # note"), or nothing when the line is no table header. An array
// of tables ("[[bin]]") gets a name no lookup asks for.
std::optional<std::string> toml_table_name(std::string_view line)
{
    // The group excludes brackets, so "[[bin]]" can never match this pattern; a trailing comment
    // is allowed after the closing bracket.
    static const Regex header = Regex::compile(R"(^\s*\[([^\[\]]*)\]\s*(?:#.*)?$)");
    static const Regex array_header = Regex::compile(R"(^\s*\[\[.*\]\]\s*(?:#.*)?$)");
    // This is checked before the plain header, so any following version line falls under a table
    // name that no lookup asks for.
    if (array_header.is_match(line)) {
        return std::string("[[array of tables]]");
    }
    const auto match = header.search(line);
    if (!match) {
        return std::nullopt;
    }
    std::string name;
    std::string_view rest = *match->group(1);
    // Each dot-separated key is trimmed and joined with a single dot: " workspace . package "
    // becomes "workspace.package".
    while (true) {
        const size_t dot = rest.find('.');
        std::string_view key = trim(rest.substr(0, dot));
        // A key in matching quotes loses them, so `["package"]` names the same table as
        // `[package]`; a lone quote is kept.
        if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') &&
            key.back() == key.front()) {
            key = key.substr(1, key.size() - 2);
        }
        name += key;
        if (dot == std::string_view::npos) {
            return name;
        }
        name += '.';
        rest.remove_prefix(dot + 1);
    }
}

}  // namespace

FoundVersion find_cargo_version(const fs::path& path)
{
    // The pattern is anchored at the line start and needs three numbers, so an indented line or a
    // dotted `package.version` key is not taken.
    static const Regex version_line =
        Regex::compile(R"re(^version\s*=\s*"(\d+\.\d+\.\d+)"\s*(?:#.*)?$)re");
    std::string text =
        read_text_or_fail(path, fmt::format("Failed to read Cargo.toml at {}", path.string()));
    std::optional<VersionSpot> package;
    std::optional<VersionSpot> workspace_package;
    // Lines before the first header sit under the empty table name and are skipped.
    std::string table;
    for (const std::string_view line : split_lines(strip_bom(text))) {
        if (auto name = toml_table_name(line)) {
            table = std::move(*name);
            continue;
        }
        // Only the `package` and `workspace.package` tables are searched; version lines in any
        // other table are ignored.
        std::optional<VersionSpot>* slot = table == "package"             ? &package
                                           : table == "workspace.package" ? &workspace_package
                                                                          : nullptr;
        // Once a table's slot is filled, later version lines in that table are ignored, so the
        // first one wins.
        if (slot == nullptr || slot->has_value()) {
            continue;
        }
        if (const auto match = version_line.search(line)) {
            // The span is relative to the line, so the line's own offset in the file is added to
            // it.
            const auto [start, end] = *match->span(1);
            *slot = VersionSpot{offset_in(text, line) + start, end - start};
        }
    }
    // `package` wins even when `workspace.package` appears earlier in the file.
    if (package) {
        return parse_at(path, std::move(text), *package);
    }
    if (workspace_package) {
        return parse_at(path, std::move(text), *workspace_package);
    }
    throw Error("Could not find version in Cargo.toml. Expected format: version = \"X.Y.Z\"");
}

Version read_cargo_version(const fs::path& path)
{
    return find_cargo_version(path).version;
}

// Only the found range is replaced, so the rest of the file stays byte for byte the same; the
// three-number text is written without a build part.
PlannedEdit cargo_version_edit(const fs::path& path, const FoundVersion& found,
                               const Version& new_version)
{
    return PlannedEdit{
        path.string(),
        replace_range(found.text, found.offset, found.length, semver_text(new_version)),
        fmt::format("Failed to write updated Cargo.toml to {}", path.string())};
}

void set_cargo_version(const fs::path& path, const FoundVersion& found, const Version& new_version)
{
    write_planned_edit(cargo_version_edit(path, found, new_version));
}

// A whole-line match is preferred; the fallback runs only when no line matches, and both need a
// "+build" part, with quotes optional.
FoundVersion read_pubspec_version(const fs::path& path)
{
    // YAML starts a comment at a "#" after white space; "1.2.3+4#x" is one plain scalar.
    static const Regex version_line =
        Regex::compile(R"(^version\s*:\s*["']?(\d+\.\d+\.\d+\+\d+)["']?(?:\s+#.*)?\s*$)");
    // This pattern is unanchored, so it also finds an indented version or one followed by other
    // text on its line.
    static const Regex version_anywhere =
        Regex::compile(R"(version\s*:\s*["']?(\d+\.\d+\.\d+\+\d+)["']?)");
    std::string text =
        read_text_or_fail(path, fmt::format("Failed to read pubspec.yaml at {}", path.string()));
    const std::string_view body = strip_bom(text);
    for (const std::string_view line : split_lines(body)) {
        if (const auto match = version_line.search(line)) {
            const auto [start, end] = *match->span(1);
            const VersionSpot spot{offset_in(text, line) + start, end - start};
            return parse_at(path, std::move(text), spot);
        }
    }
    if (const auto match = version_anywhere.search(body)) {
        const auto [start, end] = *match->span(1);
        // `body` views `text`, so this offset is the length of the byte order mark, or zero.
        const VersionSpot spot{offset_in(text, body) + start, end - start};
        return parse_at(path, std::move(text), spot);
    }
    throw Error("Could not find version in pubspec.yaml. Expected format: version: X.Y.Z+B");
}

PlannedEdit pubspec_version_edit(const fs::path& path, const FoundVersion& found,
                                 const Version& new_version)
{
    // `version_text` keeps the build part, since pubspec versions carry one.
    return PlannedEdit{
        path.string(),
        replace_range(found.text, found.offset, found.length, version_text(new_version)),
        fmt::format("Failed to write updated pubspec.yaml to {}", path.string())};
}

void write_pubspec_version(const fs::path& path, const FoundVersion& found,
                           const Version& new_version)
{
    write_planned_edit(pubspec_version_edit(path, found, new_version));
}

void set_pubspec_version(const fs::path& path, const Version& new_version)
{
    // The file is read again just before the write, so the edit applies to its current contents.
    write_pubspec_version(path, read_pubspec_version(path), new_version);
}

Version read_builtin_version(const fs::path& path, std::string_view kind)
{
    // Any kind other than "cargo" is read as a pubspec file.
    if (kind == "cargo") {
        return read_cargo_version(path);
    }
    return read_pubspec_version(path).version;
}

Version read_builtin_version(std::string_view type_name)
{
    // The file name is relative, so it resolves against the current folder.
    return read_builtin_version(builtin_version_file(type_name), builtin_version_kind(type_name));
}

}  // namespace trovela
