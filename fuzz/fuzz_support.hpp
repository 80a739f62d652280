// What the fuzz targets share: cutting one input into several texts, and a scratch folder of
// their own that every file a target writes goes into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/files/fd.hpp"

namespace trovela::fuzz {

// The line that separates the texts of one input ("main\n%%\nlocal"). Only the first
// `max_parts - 1` separators cut; the last text keeps any further ones.
inline constexpr std::string_view kSeparator = "\n%%\n";

std::vector<std::string_view> split_input(std::string_view input, size_t max_parts);

inline std::string_view as_text(const std::uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// A folder made once per process under $TMPDIR (or /tmp), removed at a normal exit.
const std::filesystem::path& scratch_folder();

// Writes `text` to `path`, replacing what was there. Aborts on failure: a target that
// cannot set up its input would report nonsense.
void put_file(const std::filesystem::path& path, std::string_view text);

// Makes `folder` exist and hold nothing.
void empty_folder(const std::filesystem::path& folder);

// Runs with the scratch folder as the current folder and returns to the one before. Targets
// whose code under test reads relative paths (globs, "./installer") work in there.
class InScratchFolder {
public:
    InScratchFolder();
    ~InScratchFolder();
    InScratchFolder(const InScratchFolder&) = delete;
    InScratchFolder& operator=(const InScratchFolder&) = delete;

private:
    Fd m_previous;  // the folder to return to
};

}  // namespace trovela::fuzz
