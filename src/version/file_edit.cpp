// Small pieces shared by the version file writers.
#include "version/file_edit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/terminal/console.hpp"
#include "core/terminal/interrupt.hpp"

namespace trovela {

std::string replace_range(std::string_view text, size_t offset, size_t length,
                          std::string_view replacement)
{
    std::string result;
    result.reserve(text.size() - length + replacement.size());
    result.append(text.substr(0, offset));
    result.append(replacement);
    result.append(text.substr(offset + length));
    return result;
}

std::string apply_replacements(std::string_view text, std::vector<TextReplacement> replacements)
{
    std::sort(
        replacements.begin(), replacements.end(),
        [](const TextReplacement& a, const TextReplacement& b) { return a.offset < b.offset; });
    std::string result;
    size_t done = 0;
    for (const TextReplacement& replacement : replacements) {
        result.append(text.substr(done, replacement.offset - done));
        result.append(replacement.text);
        done = replacement.offset + replacement.length;
    }
    result.append(text.substr(done));
    return result;
}

namespace {

// Two names of one file ("./VERSION" and "VERSION") compare equal.
bool same_file_name(const std::string& a, const std::string& b)
{
    return path_from_utf8(a).lexically_normal() == path_from_utf8(b).lexically_normal();
}

}  // namespace

std::optional<size_t> PlannedEdits::index_of(const std::string& path) const
{
    for (size_t i = 0; i < m_edits.size(); ++i) {
        if (same_file_name(m_edits[i].path, path)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string PlannedEdits::current_text(const std::string& path,
                                       const std::function<std::string()>& read) const
{
    if (const auto index = index_of(path)) {
        return m_edits[*index].text;
    }
    return read();
}

void PlannedEdits::plan(const std::string& path, std::string_view original, std::string text,
                        std::string failure_message)
{
    if (text == original) {
        return;
    }
    if (const auto index = index_of(path)) {
        m_edits[*index].text = std::move(text);
        return;
    }
    m_edits.push_back({path, std::move(text), std::move(failure_message)});
}

void write_planned_edit(const PlannedEdit& edit)
{
    write_text_or_fail(edit.path, edit.text, edit.failure_message);
}

namespace {

std::string path_list(std::vector<PlannedEdit>::const_iterator begin,
                      std::vector<PlannedEdit>::const_iterator end)
{
    std::string list;
    for (auto edit = begin; edit != end; ++edit) {
        list += (list.empty() ? "" : ", ") + edit->path;
    }
    return list;
}

// The renames, in order. They fail only when the files change under the bump (a folder or
// a mount replaced meanwhile); the error then says which files already hold the new text.
void replace_staged(const std::vector<PlannedEdit>& edits, std::vector<StagedFile>& staged)
{
    for (size_t i = 0; i < staged.size(); ++i) {
        try {
            staged[i].replace();
        } catch (const Error& error) {
            if (i == 0) {
                throw error.wrapped(edits[i].failure_message);
            }
            const auto failed = edits.begin() + static_cast<std::ptrdiff_t>(i);
            throw error.wrapped(
                fmt::format("{}\nAlready replaced with the new text: {}\nLeft unchanged: {}",
                            edits[i].failure_message, path_list(edits.begin(), failed),
                            path_list(failed, edits.end())));
        }
    }
}

}  // namespace

void write_planned_edits(const std::vector<PlannedEdit>& edits)
{
    // Every new text is written beside its file before any file is replaced, so that a file
    // that cannot be written leaves all of them as they were. A signal meanwhile is honoured
    // once the temporary files are gone, or once every rename is done.
    interrupt::Deferral defer_signals;
    std::vector<StagedFile> staged;
    staged.reserve(edits.size());
    for (const PlannedEdit& edit : edits) {
        with_context(edit.failure_message, [&] { staged.emplace_back(edit.path, edit.text); });
    }
    interrupt::throw_if_pending();
    replace_staged(edits, staged);
    defer_signals.end();
    for (size_t i = 1; i < edits.size(); ++i) {
        print_updated(edits[i].path);
    }
}

void write_text_or_fail(const std::filesystem::path& path, std::string_view text,
                        const std::string& failure_message)
{
    with_context(failure_message, [&] { write_file_atomic(path, text); });
}

std::string read_text_or_fail(const std::filesystem::path& path, const std::string& failure_message)
{
    return with_context(failure_message, [&] { return read_text_file(path, kLargeFileLimit); });
}

Version parse_version_of(const std::filesystem::path& path, std::string_view text)
{
    return with_context(fmt::format("Invalid version in {}", path.string()),
                        [&] { return parse_version(text); });
}

void print_updated(std::string_view path)
{
    console::out_line("  {} Updated: {}", console::check(), path);
}

}  // namespace trovela
