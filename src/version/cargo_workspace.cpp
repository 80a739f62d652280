// The rewrites a Cargo workspace needs after its version changed.
#include "version/cargo_workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/files/glob.hpp"
#include "core/text/regex.hpp"
#include "version/cargo_requirement.hpp"
#include "version/cargo_toml.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// Names both the root manifest in the working folder and the manifest file joined to each member
// folder.
constexpr std::string_view kRootManifest = "Cargo.toml";
constexpr std::string_view kLockFile = "Cargo.lock";
constexpr std::string_view kWorkspaceDependencies = "workspace.dependencies";

// One crate of the workspace and its manifest.
struct WorkspaceCrate {
    // Relative to the workspace root, and "." for the root itself.
    fs::path folder;
    std::string manifest_path;  // as messages and the commit name it
    std::string text;
    CargoManifest manifest;
    // Set by plan_cargo_workspace once all crates are read; it says whether this crate's package
    // version moves with the bump.
    bool version_changes = false;
};

// Where the bumped version stands in the root manifest.
enum class BumpedTable { none, package, workspace_package };

// Finds which table held the bumped version by comparing byte offsets. `version_offset` must
// follow TomlString's rule, the first byte after the opening quote. When neither table matches,
// plan_cargo_workspace stops and plans nothing more.
BumpedTable bumped_table(const CargoManifest& root, size_t version_offset)
{
    if (root.package_version && root.package_version->offset == version_offset) {
        return BumpedTable::package;
    }
    if (root.workspace_version && root.workspace_version->offset == version_offset) {
        return BumpedTable::workspace_package;
    }
    return BumpedTable::none;
}

// An error and its causes on one line, for a warning.
std::string error_text(const Error& error)
{
    std::string text;
    // Joins the error's messages with ": ", so ["read failed", "no such file"] becomes "read
    // failed: no such file".
    for (const std::string& part : error.chain()) {
        text += text.empty() ? part : ": " + part;
    }
    return text;
}

bool is_glob(std::string_view pattern)
{
    return pattern.find_first_of("*?[") != std::string_view::npos;
}

// True when `folder` is `prefix` or lies below it, component by component.
bool lies_in(const fs::path& folder, const fs::path& prefix)
{
    // Compares path components, not characters. Prefix "crates" holds "crates/app", but not
    // "crates-old/app", since the first components differ. A folder shorter than the prefix never
    // lies in it.
    const auto [end, _] = std::mismatch(prefix.begin(), prefix.end(), folder.begin(), folder.end());
    return end == prefix.end();
}

fs::path normal(const fs::path& path)
{
    // lexically_normal drops "." and resolves ".." as text, without touching the disk:
    // "./crates/app/" becomes "crates/app". An empty result means the root, ".".
    fs::path result = path.lexically_normal();
    if (!result.empty() && !result.has_filename()) {
        result = result.parent_path();  // "crates/app/" names the folder "crates/app"
    }
    return result.empty() ? fs::path(".") : result;
}

// Cargo leaves a crate out of the workspace when it lies under an `exclude` entry, unless it
// also lies under a member the manifest names literally.
bool is_excluded(const CargoManifest& root, const fs::path& folder)
{
    const auto under = [&](const std::string& entry) { return lies_in(folder, normal(entry)); };
    return std::any_of(root.exclude.begin(), root.exclude.end(), under) &&
           std::none_of(root.members.begin(), root.members.end(), [&](const std::string& member) {
               return !is_glob(member) && under(member);
           });
}

// The member folders of the workspace, in the order the manifest lists them, each once.
std::vector<fs::path> member_folders(const CargoManifest& root, std::vector<std::string>& warnings)
{
    // The root "." is never a member, and a folder matched by two entries is added only once.
    // Literal members are added without checking they exist; read_member warns when their manifest
    // is missing.
    std::vector<fs::path> folders;
    const auto add = [&](const fs::path& folder) {
        const fs::path member = normal(folder);
        if (member != "." && std::find(folders.begin(), folders.end(), member) == folders.end()) {
            folders.push_back(member);
        }
    };
    for (const std::string& member : root.members) {
        if (!is_glob(member)) {
            add(member);
            continue;
        }
        // Counts every matching folder, excluded ones too, so a pattern whose matches are all
        // excluded raises no warning.
        size_t matches = 0;
        try {
            for (const GlobItem& item : expand_glob(member)) {
                std::error_code error;
                // A match that is not a folder is skipped, and an error while checking counts as
                // not a folder.
                if (!item.is_match() || !fs::is_directory(item.path, error)) {
                    continue;
                }
                ++matches;
                const fs::path folder = normal(item.path);
                if (!is_excluded(root, folder)) {
                    add(folder);
                }
            }
        } catch (const Error& error) {
            // A pattern expand_glob cannot read becomes a warning, and the remaining members are
            // still read.
            warnings.push_back(fmt::format("{}: workspace member pattern '{}' is not valid ({})",
                                           kRootManifest, member, error_text(error)));
            continue;
        }
        if (matches == 0) {
            warnings.push_back(fmt::format("{}: workspace member pattern '{}' matches no folder",
                                           kRootManifest, member));
        }
    }
    return folders;
}

// `folder` relative to the workspace root (the working folder), or nothing when it lies
// outside. Like cargo, this compares the paths as written, without following links.
std::optional<fs::path> inside_workspace(const fs::path& folder)
{
    // A relative path is kept as written; an absolute one is made relative to the current folder.
    // lexically_relative gives an empty path when no relative form exists, and that counts as
    // outside.
    fs::path relative = folder;
    if (folder.is_absolute()) {
        std::error_code error;
        const fs::path root = fs::current_path(error);
        if (error) {
            return std::nullopt;
        }
        relative = folder.lexically_relative(root);
        if (relative.empty()) {
            return std::nullopt;
        }
    }
    relative = normal(relative);
    // After normalizing, a leading ".." means outside: "../shared" gives nothing, while
    // "crates/../lib" gives "lib".
    if (relative.is_absolute() ||
        (relative.begin() != relative.end() && *relative.begin() == "..")) {
        return std::nullopt;
    }
    return relative;
}

// The folders of the path dependencies of `crate`, a package of the workspace: its own
// `path` entries and those it takes from the root's `[workspace.dependencies]`.
std::vector<fs::path> path_dependency_folders(const WorkspaceCrate& crate,
                                              const CargoManifest& root)
{
    std::vector<fs::path> folders;
    if (!crate.manifest.package_name) {
        return folders;  // a virtual manifest has no dependencies of its own
    }
    // The root's own [workspace.dependencies] entries are skipped here; they only count through a
    // crate that uses them. A crate's own path is relative to its folder. A path inherited from
    // the root is relative to the root. For example, "../core" in crates/app gives
    // "crates/app/../core", which inside_workspace later turns into "crates/core".
    for (const CargoDependency& dependency : crate.manifest.dependencies) {
        if (dependency.table == kWorkspaceDependencies) {
            continue;
        }
        if (dependency.path) {
            folders.push_back(crate.folder / *dependency.path);
        } else if (dependency.from_workspace) {
            const auto shared = std::find_if(
                root.dependencies.begin(), root.dependencies.end(), [&](const CargoDependency& d) {
                    return d.table == kWorkspaceDependencies && d.key == dependency.key;
                });
            if (shared != root.dependencies.end() && shared->path) {
                folders.push_back(*shared->path);
            }
        }
    }
    return folders;
}

std::optional<WorkspaceCrate> read_member(const fs::path& folder,
                                          std::vector<std::string>& warnings)
{
    const fs::path manifest = folder / kRootManifest;
    // The generic form, such as "crates/app/Cargo.toml", is the name used in warnings, in the edit
    // and in the commit.
    const std::string name = manifest.generic_string();
    if (!path_exists(manifest)) {
        warnings.push_back(fmt::format(
            "{}: not found; the workspace member {} was not checked for requirements on the new "
            "version",
            name, folder.generic_string()));
        return std::nullopt;
    }
    // A manifest that cannot be read or parsed becomes a warning and the crate is skipped, so one
    // bad member does not stop the bump.
    try {
        std::string text = read_text_file(manifest, kLargeFileLimit);
        CargoManifest parsed = parse_cargo_manifest(text);
        return WorkspaceCrate{folder, name, std::move(text), std::move(parsed)};
    } catch (const Error& error) {
        warnings.push_back(fmt::format("{}: left unchanged, {}", name, error_text(error)));
        return std::nullopt;
    }
}

// Reads the members after the root (the first crate): those the manifest lists, then, as
// cargo does, every path dependency of a package of the workspace whose folder lies inside
// the workspace root and is not excluded, until no new crate turns up.
void read_members(std::vector<WorkspaceCrate>& crates, std::vector<std::string>& warnings)
{
    // The copy matters: crates.push_back may move its elements, and a reference to the front
    // manifest could then dangle.
    const CargoManifest root = crates.front().manifest;  // `crates` grows below
    // Starting with "." keeps a path dependency on the root from adding it again. Every tried
    // folder goes into `known` even when its manifest cannot be read, so it is never tried twice.
    std::vector<fs::path> known{"."};
    const auto add = [&](const fs::path& folder) {
        known.push_back(folder);
        if (auto member = read_member(folder, warnings)) {
            crates.push_back(std::move(*member));
        }
    };
    for (const fs::path& folder : member_folders(root, warnings)) {
        add(folder);
    }
    // An index loop rather than a range loop, because `add` appends to `crates`. Crates found this
    // way have their own path dependencies scanned in turn, until the chain ends. It ends because
    // each folder is added at most once.
    for (size_t i = 0; i < crates.size(); ++i) {
        for (const fs::path& dependency : path_dependency_folders(crates[i], root)) {
            const std::optional<fs::path> folder = inside_workspace(dependency);
            if (folder && std::find(known.begin(), known.end(), *folder) == known.end() &&
                !is_excluded(root, *folder)) {
                add(*folder);
            }
        }
    }
}

// The new requirement text when `requirement` is the old version alone or after "^", "=" or
// "~" (white space kept), else nothing.
std::optional<TextReplacement> rewritten_requirement(const TomlString& requirement,
                                                     const std::string& old_version,
                                                     const std::string& new_version)
{
    // Matches only a single full three-number version, optionally after one of ^, = or ~, with
    // spaces allowed. ">=1.2.3", "1.2" and "1.2.3, <2" do not match. The span is relative to the
    // value: in " ~ 1.2.3", group 1 starts at 3.
    static const Regex exact = Regex::compile(R"(^\s*(?:[\^=~]\s*)?(\d+\.\d+\.\d+)\s*$)");
    const auto match = exact.search(requirement.value);
    if (!match || *match->group(1) != old_version) {
        return std::nullopt;
    }
    return TextReplacement{match->span(1)->first, old_version.size(), new_version};
}

bool same_folder(const fs::path& a, const fs::path& b)
{
    std::error_code error_a;
    std::error_code error_b;
    // weakly_canonical resolves links and ".." for the part of the path that exists. An error on
    // either side makes the folders count as different.
    const fs::path canonical_a = fs::weakly_canonical(a, error_a);
    const fs::path canonical_b = fs::weakly_canonical(b, error_b);
    return !error_a && !error_b && normal(canonical_a) == normal(canonical_b);
}

// The requirement rewrites of one manifest.
std::vector<TextReplacement> requirement_rewrites(const WorkspaceCrate& owner,
                                                  const std::vector<const WorkspaceCrate*>& changed,
                                                  const std::string& old_version,
                                                  const std::string& new_version,
                                                  std::vector<std::string>& warnings)
{
    std::vector<TextReplacement> rewrites;
    for (const CargoDependency& dependency : owner.manifest.dependencies) {
        // Only path dependencies that carry a version requirement are checked, and only those
        // whose path leads to a crate whose version changes. For the root, owner.folder is ".", so
        // the paths of its [workspace.dependencies] entries resolve from the root.
        if (!dependency.path || !dependency.requirement) {
            continue;
        }
        const fs::path target = owner.folder / *dependency.path;
        const bool on_changed_crate = std::any_of(
            changed.begin(), changed.end(),
            [&](const WorkspaceCrate* crate) { return same_folder(target, crate->folder); });
        if (!on_changed_crate) {
            continue;
        }
        const TomlString& requirement = *dependency.requirement;
        auto rewrite = rewritten_requirement(requirement, old_version, new_version);
        if (!rewrite) {
            // Comparing with false separates a definite "not allowed", which warns, from an
            // unreadable requirement (nothing), which is left alone silently.
            if (cargo_requirement_allows(requirement.value, parse_version(new_version)) == false) {
                warnings.push_back(fmt::format(
                    "{}: the requirement \"{}\" of {} in [{}] does not allow {}; left as written",
                    owner.manifest_path, requirement.value, dependency.key, dependency.table,
                    new_version));
            }
            continue;
        }
        if (!requirement.offset) {
            warnings.push_back(fmt::format(
                "{}: the requirement of {} in [{}] is not a plain string and still names {}",
                owner.manifest_path, dependency.key, dependency.table, old_version));
            continue;
        }
        // Turns the offset within the value into a file offset. A value at byte 200 with " ~
        // 1.2.3" gives a replacement at 203, five bytes long.
        rewrite->offset += *requirement.offset;
        rewrites.push_back(std::move(*rewrite));
    }
    return rewrites;
}

// The rewrite of Cargo.lock, when it exists and can be read.
std::optional<PlannedEdit> plan_lock_file(const std::vector<WorkspaceCrate>& crates,
                                          const std::string& old_version,
                                          const std::string& new_version,
                                          std::vector<std::string>& warnings)
{
    const std::string path(kLockFile);
    // A workspace without Cargo.lock gets no lock edit and no warning.
    if (!path_exists(path)) {
        return std::nullopt;
    }
    std::string text;
    CargoLock lock;
    try {
        text = read_text_file(path, kLargeFileLimit);
        lock = parse_cargo_lock(text);
    } catch (const Error& error) {
        warnings.push_back(fmt::format("{}: left unchanged, {}", path, error_text(error)));
        return std::nullopt;
    }
    std::map<std::string, bool> workspace_crates;  // name: whether its version changes
    for (const WorkspaceCrate& crate : crates) {
        if (crate.manifest.package_name) {
            // With `|=`, if two crates share a name, the name counts as changing when either of
            // them changes.
            workspace_crates[*crate.manifest.package_name] |= crate.version_changes;
        }
    }
    std::map<std::string, int> listed;
    std::vector<TextReplacement> rewrites;
    for (const CargoLockPackage& package : lock.packages) {
        const auto crate = workspace_crates.find(package.name);
        // Registry and git packages that happen to share a workspace crate's name carry a source
        // and are skipped.
        if (package.has_source || crate == workspace_crates.end()) {
            continue;
        }
        // A second sourceless entry under the same name makes the file ambiguous, so the whole
        // lock file is left alone rather than partly rewritten.
        if (++listed[package.name] == 2) {
            warnings.push_back(
                fmt::format("{}: left unchanged, it lists the workspace crate {} more than once",
                            path, package.name));
            return std::nullopt;
        }
        // An entry already at the new version needs no rewrite. One whose version cannot be
        // rewritten in place stops the whole lock edit.
        if (crate->second && package.version.value != new_version) {
            if (!package.version.offset) {
                warnings.push_back(
                    fmt::format("{}: left unchanged, the version of {} is not a plain string", path,
                                package.name));
                return std::nullopt;
            }
            rewrites.push_back(
                {*package.version.offset, package.version.value.size(), new_version});
        }
    }
    for (const TomlString& reference : lock.dependency_references) {
        // Only "name version" references naming the old version are rewritten; a bare "name" needs
        // no change. For "core 1.2.3", space is 4, and the version is replaced at offset + 5.
        const size_t space = reference.value.find(' ');
        if (space == std::string::npos || !reference.offset ||
            reference.value.substr(space + 1) != old_version) {
            continue;
        }
        const auto crate = workspace_crates.find(reference.value.substr(0, space));
        if (crate != workspace_crates.end() && crate->second) {
            rewrites.push_back({*reference.offset + space + 1, old_version.size(), new_version});
        }
    }
    // When nothing changes, no edit is returned, so an unchanged lock file is never rewritten.
    if (rewrites.empty()) {
        return std::nullopt;
    }
    return PlannedEdit{path, apply_replacements(text, std::move(rewrites)),
                       fmt::format("Failed to write {}", path)};
}

}  // namespace

CargoWorkspaceEdits plan_cargo_workspace(const std::string& root_text, size_t version_offset,
                                         const Version& old_version, const Version& new_version)
{
    CargoWorkspaceEdits edits;
    std::vector<WorkspaceCrate> crates;
    // If the root cannot be parsed, the caller's own version replacement still goes ahead, and
    // only this warning is added.
    try {
        crates.push_back(
            {".", std::string(kRootManifest), root_text, parse_cargo_manifest(root_text)});
    } catch (const Error& error) {
        edits.warnings.push_back(
            fmt::format("{}: only the version was changed, {}", kRootManifest, error_text(error)));
        return edits;
    }
    const CargoManifest& root = crates.front().manifest;
    const BumpedTable bumped = bumped_table(root, version_offset);
    if (bumped == BumpedTable::none) {
        return edits;
    }
    // The root's version moves when its literal [package] version was the one bumped, or when it
    // inherits and [workspace.package] was bumped. An inheriting root has no literal version, so
    // it never matches BumpedTable::package.
    crates.front().version_changes =
        bumped == BumpedTable::package || root.package_version_from_workspace;
    // Members are read only for a manifest with [workspace]; a single crate is checked against
    // itself alone.
    if (root.is_workspace) {
        read_members(crates, edits.warnings);
        for (WorkspaceCrate& member : crates) {
            if (&member != &crates.front()) {
                // A member's version moves only when it inherits and the bumped version was
                // [workspace.package]. A member with a literal version keeps it.
                member.version_changes = bumped == BumpedTable::workspace_package &&
                                         member.manifest.package_version_from_workspace;
            }
        }
    }
    std::vector<const WorkspaceCrate*> changed;
    for (const WorkspaceCrate& crate : crates) {
        // A manifest without a package name cannot be depended on, so it never joins `changed`.
        if (crate.version_changes && crate.manifest.package_name) {
            changed.push_back(&crate);
        }
    }
    if (changed.empty()) {
        return edits;
    }
    const std::string old_text = semver_text(old_version);
    const std::string new_text = semver_text(new_version);
    for (const WorkspaceCrate& crate : crates) {
        std::vector<TextReplacement> rewrites =
            requirement_rewrites(crate, changed, old_text, new_text, edits.warnings);
        // The root's rewrites are returned apart from the others, so the caller can merge them
        // with the version replacement into one write. A member with no rewrites gets no edit.
        if (&crate == &crates.front()) {
            edits.root = std::move(rewrites);
        } else if (!rewrites.empty()) {
            edits.others.push_back(
                {crate.manifest_path, apply_replacements(crate.text, std::move(rewrites)),
                 fmt::format("Failed to write updated Cargo.toml to {}", crate.manifest_path)});
        }
    }
    if (auto lock = plan_lock_file(crates, old_text, new_text, edits.warnings)) {
        edits.others.push_back(std::move(*lock));
    }
    return edits;
}

}  // namespace trovela
