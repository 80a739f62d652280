// Cargo manifests and lock files through toml++.
#include "version/cargo_toml.hpp"

#include <fmt/format.h>

#include <array>

#include <toml++/toml.h>

#include "core/error.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

// Both the hyphen and underscore spellings are read. Each dependency is labelled with the spelling
// its table actually used.
constexpr std::array<std::string_view, 5> kDependencyTables = {
    "dependencies", "dev-dependencies", "dev_dependencies", "build-dependencies",
    "build_dependencies"};

// Turns the parser's line and column (1-based, columns counted in code points) into byte
// offsets of the text it was given.
class Positions {
public:
    // `base` is the number of bytes cut off before parsing (a byte order mark). It is added back
    // so offsets point into the caller's original text. m_line_starts[k] holds the byte offset
    // where line k + 1 begins.
    Positions(std::string_view text, size_t base) : m_text(text), m_base(base)
    {
        m_line_starts.push_back(0);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                m_line_starts.push_back(i + 1);
            }
        }
    }

    // The string `node` as read, with its spot when its bytes can be replaced in place.
    [[nodiscard]] TomlString string_at(const toml::node& node) const
    {
        // Dereferences the node's string value unchecked; string_of only calls this for nodes that
        // are strings.
        TomlString result{std::string(*node.value<std::string_view>()), std::nullopt};
        const toml::source_position begin = node.source().begin;
        if (begin.line == 0 || begin.line > m_line_starts.size()) {
            return result;
        }
        size_t at = m_line_starts[begin.line - 1];
        // Steps over column - 1 code points from the start of the line. For `version = "1.0"` the
        // string begins at column 11, so ten code points are skipped and `at` lands on the opening
        // quote.
        for (size_t column = 1; column < begin.column && at < m_text.size(); ++column) {
            // A code point is its first byte and the UTF-8 continuation bytes after it.
            ++at;
            while (at < m_text.size() && (static_cast<unsigned char>(m_text[at]) & 0xC0) == 0x80) {
                ++at;
            }
        }
        const std::string_view rest = m_text.substr(std::min(at, m_text.size()));
        const std::string& value = result.value;
        // The spot is used only when the text reads: quote, the value's exact bytes, then the same
        // quote. Escapes or a multi-line string change those bytes, so the check fails for them.
        // An empty value followed by a third quote is the start of `"""` or `'''`, not an empty
        // string. For "1.2.3", the offset is base + at + 1, the first byte after the quote.
        const bool plain = rest.size() >= value.size() + 2 && (rest[0] == '"' || rest[0] == '\'') &&
                           rest.substr(1, value.size()) == value &&
                           rest[value.size() + 1] == rest[0] &&
                           !(value.empty() && rest.size() > 2 && rest[2] == rest[0]);
        if (plain) {
            result.offset = m_base + at + 1;
        }
        return result;
    }

private:
    std::string_view m_text;
    size_t m_base;
    std::vector<size_t> m_line_starts;
};

// Positions keeps a view of the text given to parse_toml, so a ParsedToml must not outlive that
// text.
struct ParsedToml {
    toml::table root;
    Positions positions;
};

ParsedToml parse_toml(std::string_view text)
{
    const std::string_view body = strip_bom(text);
    try {
        // text.size() - body.size() is the length of the stripped prefix, 0 when there was no byte
        // order mark. A parse failure is rethrown as Error, with the position where it begins.
        return {toml::parse(body), Positions(body, text.size() - body.size())};
    } catch (const toml::parse_error& error) {
        throw Error(fmt::format("line {}, column {}: {}", error.source().begin.line,
                                error.source().begin.column, error.description()));
    }
}

std::optional<TomlString> string_of(const Positions& positions, const toml::node* node)
{
    // A missing node or a non-string gives nothing. A table such as `version.workspace = true`, or
    // a number, is a non-string.
    if (node == nullptr || !node->is_string()) {
        return std::nullopt;
    }
    return positions.string_at(*node);
}

std::vector<std::string> strings_of(const toml::node* node)
{
    std::vector<std::string> result;
    // Non-string items in the array are skipped without a message; a node that is not an array
    // gives an empty list.
    if (const toml::array* array = node != nullptr ? node->as_array() : nullptr) {
        for (const toml::node& item : *array) {
            if (const auto text = item.value<std::string>()) {
                result.push_back(*text);
            }
        }
    }
    return result;
}

void collect_dependencies(const Positions& positions, const toml::node* node,
                          const std::string& table_name, std::vector<CargoDependency>& out)
{
    const toml::table* table = node != nullptr ? node->as_table() : nullptr;
    if (table == nullptr) {
        return;
    }
    for (const auto& [key, value] : *table) {
        // Every key of the table is recorded, even one with neither path nor version. A table
        // value, whether inline, dotted or a sub-table, supplies path, version and workspace. Any
        // other value is taken as the requirement when it is a string.
        CargoDependency dependency{table_name, std::string(key.str()), std::nullopt, std::nullopt};
        if (const toml::table* details = value.as_table()) {
            dependency.path = (*details)["path"].value<std::string>();
            dependency.requirement = string_of(positions, details->get("version"));
            dependency.from_workspace = (*details)["workspace"].value_or(false);
        } else {
            dependency.requirement = string_of(positions, &value);
        }
        out.push_back(std::move(dependency));
    }
}

void collect_dependency_tables(const Positions& positions, const toml::table& owner,
                               const std::string& prefix, std::vector<CargoDependency>& out)
{
    for (const std::string_view name : kDependencyTables) {
        // The prefix is "" at top level and "target.NAME." under a target, which gives table names
        // like "target.cfg(unix).dev-dependencies".
        collect_dependencies(positions, owner.get(name), prefix + std::string(name), out);
    }
}

}  // namespace

CargoManifest parse_cargo_manifest(std::string_view text)
{
    const ParsedToml parsed = parse_toml(text);
    const toml::table& root = parsed.root;
    CargoManifest manifest;
    // [workspace.dependencies] entries go into the same dependencies list under the table name
    // "workspace.dependencies". Callers tell them apart by that name.
    if (const toml::table* package = root.get_as<toml::table>("package")) {
        if (const auto name = package->get_as<std::string>("name")) {
            manifest.package_name = name->get();
        }
        const toml::node* version = package->get("version");
        manifest.package_version = string_of(parsed.positions, version);
        // `version.workspace = true` makes version a table, so package_version stays empty and
        // only the flag is set.
        if (const toml::table* inherited = version != nullptr ? version->as_table() : nullptr) {
            manifest.package_version_from_workspace = (*inherited)["workspace"].value_or(false);
        }
    }
    collect_dependency_tables(parsed.positions, root, "", manifest.dependencies);
    if (const toml::table* targets = root.get_as<toml::table>("target")) {
        for (const auto& [target, value] : *targets) {
            if (const toml::table* table = value.as_table()) {
                collect_dependency_tables(parsed.positions, *table,
                                          fmt::format("target.{}.", target.str()),
                                          manifest.dependencies);
            }
        }
    }
    if (const toml::table* workspace = root.get_as<toml::table>("workspace")) {
        // Any [workspace] table marks the manifest as a workspace, even an empty one.
        manifest.is_workspace = true;
        manifest.members = strings_of(workspace->get("members"));
        manifest.exclude = strings_of(workspace->get("exclude"));
        if (const toml::table* package = workspace->get_as<toml::table>("package")) {
            manifest.workspace_version = string_of(parsed.positions, package->get("version"));
        }
        collect_dependencies(parsed.positions, workspace->get("dependencies"),
                             "workspace.dependencies", manifest.dependencies);
    }
    return manifest;
}

CargoLock parse_cargo_lock(std::string_view text)
{
    const ParsedToml parsed = parse_toml(text);
    CargoLock lock;
    const toml::array* packages = parsed.root.get_as<toml::array>("package");
    if (packages == nullptr) {
        return lock;
    }
    // A package entry that is not a table is skipped. One without a string name and version is not
    // listed, but its dependency list is still read. has_source only tests whether a "source" key
    // is present.
    for (const toml::node& node : *packages) {
        const toml::table* package = node.as_table();
        if (package == nullptr) {
            continue;
        }
        const auto name = package->get_as<std::string>("name");
        auto version = string_of(parsed.positions, package->get("version"));
        if (name != nullptr && version) {
            lock.packages.push_back(
                {name->get(), std::move(*version), package->get("source") != nullptr});
        }
        if (const toml::array* references = package->get_as<toml::array>("dependencies")) {
            for (const toml::node& reference : *references) {
                if (auto found = string_of(parsed.positions, &reference)) {
                    lock.dependency_references.push_back(std::move(*found));
                }
            }
        }
    }
    return lock;
}

}  // namespace trovela
