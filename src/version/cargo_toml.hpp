// What the bump needs to know of a Cargo manifest or lock file, read with a full TOML parser,
// together with the byte ranges of the strings it may rewrite in place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// A string value and, when it is written as a plain one-line string whose bytes between the
// quotes are exactly its value, where those bytes stand in the file. A string with escapes
// or spread over lines has no spot: it is read, but never rewritten.
struct TomlString {
    std::string value;
    std::optional<size_t> offset;  // of the first byte after the opening quote
};

// One entry of a dependency table: `[dependencies]`, `[dev-dependencies]`,
// `[build-dependencies]` (also with "_"), their `[target.'cfg(...)'.*]` forms and
// `[workspace.dependencies]`, whether written inline, as dotted keys or as a table.
struct CargoDependency {
    std::string table;  // the dependency table's dotted name, for messages
    std::string key;
    std::optional<std::string> path;
    std::optional<TomlString> requirement;  // the `version` key, or the plain string form
    bool from_workspace = false;            // `workspace = true`: `[workspace.dependencies]` says
};

struct CargoManifest {
    std::optional<std::string> package_name;
    std::optional<TomlString> package_version;    // a literal `[package] version`
    bool package_version_from_workspace = false;  // `version.workspace = true`
    std::optional<TomlString> workspace_version;  // `[workspace.package] version`
    bool is_workspace = false;                    // has a `[workspace]` table
    std::vector<std::string> members;
    std::vector<std::string> exclude;
    std::vector<CargoDependency> dependencies;
};

// Throws Error("line L, column C: what is wrong") when `text` is not valid TOML.
CargoManifest parse_cargo_manifest(std::string_view text);

struct CargoLockPackage {
    std::string name;
    TomlString version;
    bool has_source = false;  // registry and git packages; the workspace's own crates have none
};

struct CargoLock {
    std::vector<CargoLockPackage> packages;
    // The entries of every package's `dependencies` list: "name", or "name version" where
    // the name alone is ambiguous.
    std::vector<TomlString> dependency_references;
};

// Throws Error("line L, column C: what is wrong") when `text` is not valid TOML.
CargoLock parse_cargo_lock(std::string_view text);

}  // namespace trovela
