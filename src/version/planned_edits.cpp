// Gathering version file rewrites and writing them.
#include "version/planned_edits.hpp"

#include <system_error>

#include "version/file_edit.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

// "pubspec.yaml" and "./pubspec.yaml" are one file.
bool same_file(const std::string& left, const std::string& right)
{
    // Exact string equality is checked first, so identical spellings match without touching the
    // filesystem.
    if (left == right) {
        return true;
    }
    std::error_code error;
    const fs::path a = fs::weakly_canonical(left, error);
    // If either path cannot be made canonical, the two paths count as different files, and each
    // gets its own edit.
    if (error) {
        return false;
    }
    const fs::path b = fs::weakly_canonical(right, error);
    return !error && a == b;
}

}  // namespace

FileEdit* PlannedEdits::find(const std::string& path)
{
    // This is a linear search where the first match wins; `add` keeps one entry per file, so there
    // is at most one match.
    for (FileEdit& edit : m_edits) {
        if (same_file(edit.path, path)) {
            return &edit;
        }
    }
    return nullptr;
}

const FileEdit* PlannedEdits::find(const std::string& path) const
{
    // The const overload reuses the non-const search, which only reads `m_edits` and never changes
    // it.
    return const_cast<PlannedEdits*>(this)->find(path);
}

std::string PlannedEdits::read(const std::string& path, const std::string& failure_message) const
{
    if (const FileEdit* planned = find(path)) {
        return planned->text;
    }
    return read_text_or_fail(path, failure_message);
}

void PlannedEdits::add(FileEdit edit)
{
    // The replacement keeps the first entry's place, path and failure message, so files are
    // written in the order they first joined the plan. It is announced if either edit asked for
    // that.
    if (FileEdit* planned = find(edit.path)) {
        planned->text = std::move(edit.text);
        planned->announced = planned->announced || edit.announced;
        return;
    }
    m_edits.push_back(std::move(edit));
}

void apply_planned_edits(const PlannedEdits& edits)
{
    for (const FileEdit& edit : edits.edits()) {
        write_text_or_fail(edit.path, edit.text, edit.failure_message);
        // The "Updated" line is printed only after the write call has returned for that file.
        if (edit.announced) {
            print_updated(edit.path);
        }
    }
}

}  // namespace trovela
