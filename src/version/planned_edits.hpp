// The rewrites a version change makes, gathered before any file is written, so that a real
// bump writes them in order and a dry run lists the very same files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace trovela {

// One file's new text.
struct FileEdit {
    std::string path;             // as it is shown and written
    std::string text;             // the whole new text
    std::string failure_message;  // the top message when writing it fails
    // Whether writing it prints "  ✓ Updated: PATH" (the main version file does not).
    bool announced = false;
};

class PlannedEdits {
public:
    // The text of `path` as the plan leaves it: the planned text when an earlier edit changes
    // the same file, else the file itself (a read failure becomes Error(`failure_message`,
    // reason)). A file edited twice is so edited on top of its first edit.
    [[nodiscard]] std::string read(const std::string& path,
                                   const std::string& failure_message) const;

    // Adds `edit`; an edit of a file already in the plan replaces that one in its place.
    void add(FileEdit edit);

    [[nodiscard]] const std::vector<FileEdit>& edits() const { return m_edits; }

private:
    [[nodiscard]] FileEdit* find(const std::string& path);
    [[nodiscard]] const FileEdit* find(const std::string& path) const;

    std::vector<FileEdit> m_edits;
};

// Writes each edit in order (each file replaced atomically), printing the "Updated" line of
// an announced one once it is written; stops at the first failure.
void apply_planned_edits(const PlannedEdits& edits);

}  // namespace trovela
