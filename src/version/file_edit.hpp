// Small pieces shared by the version file writers.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/file.hpp"
#include "version/version.hpp"

namespace trovela {

// `text` with the `length` bytes at `offset` replaced by `replacement`.
std::string replace_range(std::string_view text, size_t offset, size_t length,
                          std::string_view replacement);

// One piece of a text to replace: `length` bytes at `offset` become `text`.
struct TextReplacement {
    size_t offset = 0;
    size_t length = 0;
    std::string text;
};

// `text` with every replacement done; the replaced ranges must not overlap.
std::string apply_replacements(std::string_view text, std::vector<TextReplacement> replacements);

// A file rewrite worked out before any file is written, so that a failure while reading or
// matching leaves every file as it was.
struct PlannedEdit {
    std::string path;             // as the "Updated" line and the bump commit name it
    std::string text;             // the file's whole new content
    std::string failure_message;  // what a failure to write it says
};

// The rewrites of one bump, one per file: a file that two steps rewrite gets one edit
// holding both changes, at the place of the first.
class PlannedEdits {
public:
    // The text a later step works on: the planned content when the file already has an
    // edit, else what `read` returns.
    std::string current_text(const std::string& path,
                             const std::function<std::string()>& read) const;
    // Records `text` as the new content of `path`; nothing when it equals the file's text.
    void plan(const std::string& path, std::string_view original, std::string text,
              std::string failure_message);
    [[nodiscard]] const std::vector<PlannedEdit>& edits() const { return m_edits; }
    std::vector<PlannedEdit> take() { return std::move(m_edits); }

private:
    [[nodiscard]] std::optional<size_t> index_of(const std::string& path) const;
    std::vector<PlannedEdit> m_edits;
};

// Writes the planned text atomically; a failure becomes Error(failure message, system text).
void write_planned_edit(const PlannedEdit& edit);
// Writes the edits together: each new text goes to a temporary file beside its file first,
// and only when all are written are they renamed into place, so a file that cannot be
// written leaves every file unchanged (Error(its failure message, system text)). Then prints
// "  ✓ Updated: PATH" for each but the first (the main version file, whose change is shown as
// a version change).
void write_planned_edits(const std::vector<PlannedEdit>& edits);

// Replaces the file atomically; a failure becomes Error(`failure_message`, system text).
void write_text_or_fail(const std::filesystem::path& path, std::string_view text,
                        const std::string& failure_message);

// Reads a UTF-8 file; a failure becomes Error(`failure_message`, reason).
std::string read_text_or_fail(const std::filesystem::path& path,
                              const std::string& failure_message);

// The same for paths held as UTF-8 text (core/files/file.hpp says why).
inline void write_text_or_fail(const std::string& path, std::string_view text,
                               const std::string& failure_message)
{
    write_text_or_fail(path_from_utf8(path), text, failure_message);
}
inline std::string read_text_or_fail(const std::string& path, const std::string& failure_message)
{
    return read_text_or_fail(path_from_utf8(path), failure_message);
}

// `text`, found in the file `path`, parsed as a version; a failure names the file:
// Error("Invalid version in PATH", the parser's message).
Version parse_version_of(const std::filesystem::path& path, std::string_view text);

// "  ✓ Updated: PATH", for a file rewritten after the main version file.
void print_updated(std::string_view path);

}  // namespace trovela
