// Small pieces shared by the version file writers.
#include "version/file_edit.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/terminal/console.hpp"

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
    return std::filesystem::path(a).lexically_normal() ==
           std::filesystem::path(b).lexically_normal();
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

void write_planned_edits(const std::vector<PlannedEdit>& edits)
{
    for (size_t i = 0; i < edits.size(); ++i) {
        write_planned_edit(edits[i]);
        if (i > 0) {
            print_updated(edits[i].path);
        }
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
