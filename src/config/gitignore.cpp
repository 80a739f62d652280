// Keeping the local configuration file out of git.
#include "config/gitignore.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/terminal/console.hpp"
#include "core/text/text.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// True when a line, trimmed of surrounding whitespace, names the file exactly or is one of three
// glob lines written for local config files; any other pattern that would also match (such as
// `*.yaml`) is not recognised, and the entry is then appended anyway.
bool covers(std::string_view content, std::string_view name)
{
    constexpr std::array<std::string_view, 3> kPatterns = {"*.local.yaml", "*.local.yml",
                                                           "trovela.local.*"};
    for (const std::string_view line : split_lines(content)) {
        const std::string_view entry = trim(line);
        if (entry == name ||
            std::find(kPatterns.begin(), kPatterns.end(), entry) != kPatterns.end()) {
            return true;
        }
    }
    return false;
}

// Reads the whole file, and unless a line already covers `name`, writes the old content back
// through write_file_atomic with a blank line, the comment and the name after it. A failed read or
// write returns without printing anything.
void extend(const fs::path& gitignore, const std::string& name)
{
    std::string content;
    try {
        content = read_text_file(gitignore, kSmallFileLimit);
    } catch (const Error&) {
        return;  // unreadable or not UTF-8: leave it exactly as it is
    }
    if (covers(content, name)) {
        return;
    }
    // Without this newline the blank separator would merge with the last line; for example content
    // `dist` with no final newline becomes `dist\n` before `\n# ...\nname\n` is added.
    if (!content.empty() && content.back() != '\n') {
        content += '\n';
    }
    content += fmt::format("\n{}\n{}\n", kGitignoreComment, name);
    try {
        write_file_atomic(gitignore, content);
    } catch (const Error&) {
        return;
    }
    console::err_line("  {} Added {} to .gitignore", console::info(console::Stream::err), name);
}

// Reached only when a `.git` has no `.gitignore` beside it, so the new file holds just the comment
// line and the name.
void create(const fs::path& gitignore, const std::string& name)
{
    try {
        write_file_atomic(gitignore, fmt::format("{}\n{}\n", kGitignoreComment, name));
    } catch (const Error&) {
        return;
    }
    console::err_line("  {} Created .gitignore with {}", console::info(console::Stream::err), name);
}

}  // namespace

void ensure_local_config_ignored(const fs::path& local_path)
{
    const std::string name = local_path.filename().string();
    fs::path folder = local_path.parent_path();
    while (true) {
        // An empty folder is the current one; the walk never goes above it.
        const fs::path gitignore = folder / ".gitignore";
        // A `.gitignore` wins over a `.git` in the same folder, and the nearest one found going up
        // is the only one used, even if a higher one would also cover the file.
        if (path_entry_exists(gitignore)) {
            extend(gitignore, name);
            return;
        }
        if (path_entry_exists(folder / ".git")) {
            create(gitignore, name);
            return;
        }
        // The empty path (the current folder) is checked last; for `conf/trovela.local.yaml` the
        // walk checks `conf`, then the empty path, then stops.
        if (folder.empty()) {
            return;
        }
        fs::path parent = folder.parent_path();
        // parent_path of a root such as `/` returns the root itself, which ends the walk for
        // absolute paths.
        if (parent == folder) {
            return;  // the root
        }
        folder = std::move(parent);
    }
}

}  // namespace trovela
