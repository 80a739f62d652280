// The version files of a project type definition: the primary file and the secondary files.
#include <fmt/format.h>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/files/glob.hpp"
#include "core/text/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8.hpp"
#include "version/file_edit.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// Replaces every "{version}" in the template, so a template such as `version = "{version}"` with
// "1.2.3" gives `version = "1.2.3"`; a template without the placeholder comes back unchanged.
std::string render(std::string_view version_template, std::string_view version)
{
    return replace_all(version_template, "{version}", version);
}

// Both the up-front check and the later walk compile through here, so a bad pattern fails with the
// same message either time.
GlobPattern compile_path_glob(const std::string& path_glob)
{
    return with_context(fmt::format("Invalid glob pattern: {}", printable_glob(path_glob)),
                        [&] { return GlobPattern::compile(path_glob); });
}

// The files a secondary entry names: its path, or the matches of its pattern. Matches
// that cannot be listed or are no valid text are passed over.
std::vector<std::string> secondary_paths(const VersionFile& entry)
{
    // An explicit path wins over a pattern when an entry has both.
    if (entry.path) {
        return {*entry.path};
    }
    if (!entry.path_glob) {
        return {};
    }
    const GlobPattern pattern = compile_path_glob(*entry.path_glob);
    std::vector<std::string> paths;
    walk_glob(
        pattern,
        [&](std::string_view path) {
            // Paths are held as UTF-8 text later on, so a match whose name is not valid UTF-8 is
            // dropped.
            if (is_valid_utf8(path)) {
                paths.emplace_back(path);
            }
        },
        [](const GlobError&) {});
    return paths;
}

void plan_secondary_file(const std::string& path, const VersionFile& entry,
                         std::string_view version, PlannedEdits& edits)
{
    // A secondary file that does not exist is skipped without a warning.
    if (!path_exists(path)) {
        return;
    }
    // When an earlier entry or the primary file already planned this path, the planned text is
    // used, so several entries on one file build on each other.
    const std::string text = edits.current_text(path, [&] {
        return read_text_or_fail(path, fmt::format("Failed to read secondary file: {}", path));
    });
    const Regex pattern =
        with_context(fmt::format("Invalid read pattern for secondary file: {}", entry.read_pattern),
                     [&] { return Regex::compile(entry.read_pattern); });
    const std::string_view body = strip_bom(text);
    // Only the first match in the file is rewritten.
    const auto match = pattern.search(body);
    if (!match) {
        return;
    }
    // The text is replaced where the pattern matched, not at an earlier copy of it.
    const size_t offset = static_cast<size_t>(body.data() - text.data()) + match->start();
    // The whole match, not only a version group, becomes the rendered template; `plan` drops the
    // edit when the text comes out the same.
    edits.plan(path, text,
               replace_range(text, offset, match->end() - match->start(),
                             render(entry.write_template, version)),
               fmt::format("Failed to write secondary file: {}", path));
}

}  // namespace

// Each line is tried first, so that `^` and `$` anchor to a line; the whole body is tried only
// when no line yields a version, for patterns that span lines.
FoundVersion read_version_with_pattern(const fs::path& path, std::string_view pattern)
{
    std::string text =
        read_text_or_fail(path, fmt::format("Failed to read file: {}", path.string()));
    const Regex regex = with_context(fmt::format("Invalid regex pattern: {}", pattern),
                                     [&] { return Regex::compile(pattern); });
    const std::string_view body = strip_bom(text);
    const auto version_at = [&](std::string_view part) -> std::optional<FoundVersion> {
        const auto match = regex.search(part);
        if (!match) {
            return std::nullopt;
        }
        const auto span = match->span("version");
        // A match without a "version" group counts as no match, and the search goes on with the
        // next line.
        if (!span) {
            return std::nullopt;
        }
        // The offset counts from the start of the full text, including a leading BOM, so it can be
        // used on the text as read.
        const size_t offset = static_cast<size_t>(part.data() - text.data()) + span->first;
        const size_t length = span->second - span->first;
        const Version version =
            parse_version_of(path, std::string_view(text).substr(offset, length));
        return FoundVersion{{}, version, offset, length};
    };
    std::optional<FoundVersion> found;
    for (const std::string_view line : split_lines(body)) {
        found = version_at(line);
        if (found) {
            break;
        }
    }
    if (!found) {
        found = version_at(body);
    }
    if (!found) {
        throw Error(
            fmt::format("Could not find version in {} using pattern: {}", path.string(), pattern));
    }
    // The text is moved in only after the lambda has finished reading it.
    found->text = std::move(text);
    return std::move(*found);
}

const VersionFile& primary_version_file(const ProjectType& type)
{
    // The primary entry needs a literal path; a pattern alone is rejected.
    if (!type.version_files || !type.version_files->primary) {
        throw Error("No primary version file defined");
    }
    const VersionFile& primary = *type.version_files->primary;
    if (!primary.path) {
        throw Error("No path in primary version file");
    }
    return primary;
}

Version read_primary_version(const ProjectType& type)
{
    const VersionFile& primary = primary_version_file(type);
    return read_version_with_pattern(*primary.path, primary.read_pattern).version;
}

// Looks for the old version rendered through the write template, first in full form and then in
// the short form from `semver_text`, and replaces the first occurrence only, which need not be the
// one the read pattern found.
PlannedEdit plan_primary_version(const VersionFile& entry, const FoundVersion& found,
                                 const Version& new_version)
{
    const std::string& path = *entry.path;
    const std::string old_full = render(entry.write_template, version_text(found.version));
    const std::string old_short = render(entry.write_template, semver_text(found.version));
    std::string updated;
    if (const size_t at = found.text.find(old_full); at != std::string::npos) {
        updated = replace_range(found.text, at, old_full.size(),
                                render(entry.write_template, version_text(new_version)));
    } else if (const size_t short_at = found.text.find(old_short); short_at != std::string::npos) {
        updated = replace_range(found.text, short_at, old_short.size(),
                                render(entry.write_template, semver_text(new_version)));
    } else {
        throw Error(
            fmt::format("Could not find version in primary file {}\nLooking for: '{}' or '{}'",
                        path, old_full, old_short));
    }
    // Only plans the edit; writing is left to the caller.
    return {path, std::move(updated),
            fmt::format("Failed to write primary version file: {}", path)};
}

void write_primary_version(const VersionFile& entry, const FoundVersion& found,
                           const Version& new_version)
{
    write_planned_edit(plan_primary_version(entry, found, new_version));
}

void set_primary_version(const ProjectType& type, const Version& new_version)
{
    const VersionFile& primary = primary_version_file(type);
    // The file is read again here, so the version is parsed from its current content.
    write_primary_version(primary, read_version_with_pattern(*primary.path, primary.read_pattern),
                          new_version);
}

// Compiling every pattern before anything is planned makes a bad glob fail before any file
// changes; entries with a path are not checked.
void check_secondary_patterns(const ProjectType& type)
{
    if (!type.version_files || !type.version_files->secondary) {
        return;
    }
    for (const VersionFile& entry : *type.version_files->secondary) {
        if (!entry.path && entry.path_glob) {
            (void)compile_path_glob(*entry.path_glob);
        }
    }
}

void plan_secondary_files(const ProjectType& type, const Version& new_version, PlannedEdits& edits)
{
    if (!type.version_files || !type.version_files->secondary) {
        return;
    }
    for (const VersionFile& entry : *type.version_files->secondary) {
        // Only the exact value "semver_only" selects the short form; any other value, empty
        // included, writes the full version.
        const std::string version = entry.version_format == "semver_only"
                                        ? semver_text(new_version)
                                        : version_text(new_version);
        for (const std::string& path : secondary_paths(entry)) {
            plan_secondary_file(path, entry, version, edits);
        }
    }
}

std::vector<PlannedEdit> plan_definition_files(const ProjectType& type,
                                               const FoundVersion& primary_found,
                                               const Version& new_version)
{
    PlannedEdits edits;
    // The primary edit is planned first, so it sits at index 0, which `write_planned_edits` does
    // not print, and a secondary entry naming the same file sees its planned text.
    PlannedEdit main = plan_primary_version(primary_version_file(type), primary_found, new_version);
    edits.plan(main.path, primary_found.text, std::move(main.text),
               std::move(main.failure_message));
    plan_secondary_files(type, new_version, edits);
    return edits.take();
}

void update_secondary_files(const ProjectType& type, const Version& new_version)
{
    PlannedEdits edits;
    plan_secondary_files(type, new_version, edits);
    // Each file is written on its own in order, so a failure partway through leaves the earlier
    // files already rewritten.
    for (const PlannedEdit& edit : edits.edits()) {
        write_planned_edit(edit);
        print_updated(edit.path);
    }
}

}  // namespace trovela
