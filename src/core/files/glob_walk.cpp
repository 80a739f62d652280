// Walking the file system for a compiled glob pattern.
//
// The walk carries, per folder, the set of pattern positions still open there ("states").
// Each entry advances every state it matches; an entry that completes the pattern is a match,
// and a folder entry with states left is descended into. A folder whose states are all plain
// names is never listed: the names are looked up directly.
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>

#include "core/error.hpp"
#include "core/files/folder_listing.hpp"
#include "core/files/glob.hpp"
#include "core/process/platform.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

using State = std::uint16_t;

struct Entry {
    std::uint32_t name_offset;
    std::uint32_t name_length;
    EntryType type;
};

// Buffers of one depth of the walk, reused for every folder at that depth.
struct Level {
    std::vector<State> states;  // open pattern positions in this folder (closed over "**")
    std::string names;          // entry names, back to back
    std::vector<Entry> entries;
    std::vector<State> literal_lookups;

    [[nodiscard]] std::string_view name(const Entry& entry) const
    {
        return std::string_view(names).substr(entry.name_offset, entry.name_length);
    }
};

class Walker {
public:
    Walker(const GlobPattern& pattern, const std::function<void(std::string_view)>& on_match,
           const std::function<void(const GlobError&)>& on_error)
        : m_components(pattern.components()),
          m_on_match(on_match),
          m_on_error(on_error),
          m_separator(pattern.separator()),
          m_path(pattern.absolute() ? std::string(1, m_separator) : std::string())
    {
    }

    void run()
    {
        if (m_components.empty()) {
            return;
        }
        Level& root = level(0);
        root.states.clear();
        add_state(root.states, 0);
        visit_folder(0);
    }

private:
    Level& level(size_t depth)
    {
        while (m_levels.size() <= depth) {
            m_levels.emplace_back();
        }
        return m_levels[depth];
    }

    [[nodiscard]] bool is_recursive(State state) const
    {
        return m_components[state].kind == GlobComponent::Kind::recursive;
    }

    // Adds `state` and, because "**" may match zero folders, the states after each "**".
    void add_state(std::vector<State>& states, State state) const
    {
        while (state < m_components.size()) {
            if (std::find(states.begin(), states.end(), state) != states.end()) {
                return;
            }
            states.push_back(state);
            if (!is_recursive(state)) {
                return;
            }
            ++state;
        }
    }

    void report(int errnum, size_t path_length)
    {
        m_on_error(GlobError{m_path.substr(0, path_length), system_error_text(errnum)});
    }

    // Appends the child `name` to m_path; returns the length to restore afterwards.
    size_t push_name(std::string_view name)
    {
        const size_t previous = m_path.size();
        if (!m_path.empty() && m_path.back() != m_separator) {
            m_path += m_separator;
        }
        m_path += name;
        return previous;
    }

    [[nodiscard]] const char* folder_for_syscall() const
    {
        return m_path.empty() ? "." : m_path.c_str();
    }

    void visit_folder(size_t depth)
    {
        Level& here = level(depth);
        const bool only_literals = std::all_of(
            here.states.begin(), here.states.end(),
            [&](State state) { return m_components[state].kind == GlobComponent::Kind::literal; });
        if (only_literals) {
            look_up_literals(depth);
            return;
        }
        if (!list_folder(here)) {
            return;
        }
        for (const Entry& entry : here.entries) {
            visit_entry(depth, here.name(entry), entry.type);
        }
    }

    // Reads the names in the current folder, sorted; false (after reporting) on failure.
    bool list_folder(Level& here)
    {
        here.names.clear();
        here.entries.clear();
        const ListingEnd end =
            trovela::list_folder(folder_for_syscall(), [&](std::string_view name, EntryType type) {
                here.entries.push_back({static_cast<std::uint32_t>(here.names.size()),
                                        static_cast<std::uint32_t>(name.size()), type});
                here.names += name;
            });
        if (!end.opened) {
            if (end.error != ENOENT && end.error != ENOTDIR) {
                report(end.error, m_path.size());
            }
            return false;
        }
        if (end.error != 0) {
            report(end.error, m_path.size());
        }
        std::sort(here.entries.begin(), here.entries.end(),
                  [&](const Entry& a, const Entry& b) { return here.name(a) < here.name(b); });
        return true;
    }

    // Looks the plain names of this folder's states up directly, in name order.
    void look_up_literals(size_t depth)
    {
        Level& here = level(depth);
        here.literal_lookups = here.states;
        std::sort(here.literal_lookups.begin(), here.literal_lookups.end(), [&](State a, State b) {
            return m_components[a].literal < m_components[b].literal;
        });
        std::string_view previous;
        for (size_t i = 0; i < here.literal_lookups.size(); ++i) {
            const std::string& name = m_components[here.literal_lookups[i]].literal;
            if (i > 0 && name == previous) {
                continue;
            }
            previous = name;
            const size_t restore = push_name(name);
            const std::optional<EntryType> found = entry_type(m_path.c_str());
            const int errnum = errno;
            m_path.resize(restore);
            if (found) {
                visit_entry(depth, name, *found);
            } else if (errnum != ENOENT && errnum != ENOTDIR) {
                const size_t failed = push_name(name);
                report(errnum, m_path.size());
                m_path.resize(failed);
            }
        }
    }

    void visit_entry(size_t depth, std::string_view name, EntryType type)
    {
        const std::vector<State>& states = level(depth).states;
        std::vector<State>& next = level(depth + 1).states;
        next.clear();
        bool matched = false;
        // States reached through a named or wildcard component come first: when the entry
        // is a link, only they are followed.
        for (const State state : states) {
            const GlobComponent& component = m_components[state];
            if (component.kind != GlobComponent::Kind::recursive && component.matches(name)) {
                if (state + 1u == m_components.size()) {
                    matched = true;
                } else {
                    add_state(next, static_cast<State>(state + 1));
                }
            }
        }
        const size_t named_count = next.size();
        for (const State state : states) {
            if (is_recursive(state)) {
                // "**" swallows this entry and stays open below it.
                if (state + 1u == m_components.size()) {
                    matched = true;
                }
                add_state(next, state);
            }
        }

        const size_t restore = push_name(name);
        if (matched) {
            m_on_match(m_path);
        }
        if (!next.empty() && enter_allowed(type, next, named_count)) {
            visit_folder(depth + 1);
        }
        m_path.resize(restore);
    }

    // Whether the entry at m_path is a folder to walk into. A link is followed only for the
    // first `named_count` states of `next`, the ones a named component reached.
    bool enter_allowed(EntryType type, std::vector<State>& next, size_t named_count) const
    {
        if (type == EntryType::unknown) {
            const std::optional<EntryType> found = entry_type(m_path.c_str());
            if (!found) {
                return false;
            }
            type = *found;
        }
        if (type == EntryType::folder) {
            return true;
        }
        if (type != EntryType::link || named_count == 0) {
            return false;
        }
        if (!is_folder(m_path.c_str())) {
            return false;
        }
        next.resize(named_count);
        return true;
    }

    const std::vector<GlobComponent>& m_components;
    const std::function<void(std::string_view)>& m_on_match;
    const std::function<void(const GlobError&)>& m_on_error;
    char m_separator;
    std::deque<Level> m_levels;
    std::string m_path;
};

}  // namespace

std::string GlobError::message() const
{
    return fmt::format("cannot read '{}': {}", path.empty() ? "." : path, reason);
}

void walk_glob(const GlobPattern& pattern, const std::function<void(std::string_view)>& on_match,
               const std::function<void(const GlobError&)>& on_error)
{
    Walker(pattern, on_match, on_error).run();
}

std::vector<GlobItem> expand_glob(std::string_view pattern)
{
    const GlobPattern compiled = kHostPlatform == Platform::windows
                                     ? GlobPattern::compile(replace_all(pattern, "/", "\\"), '\\')
                                     : GlobPattern::compile(pattern);
    std::vector<GlobItem> items;
    walk_glob(
        compiled,
        [&](std::string_view path) {
            items.push_back({std::string(path), {}});
        },
        [&](const GlobError& error) {
            items.push_back({error.path, error.message()});
        });
    return items;
}

}  // namespace trovela
