// Whole-file reading and atomic replacement.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovela {

// Reads the whole file as bytes. Throws Error whose message is the system's text
// (for example "No such file or directory"); callers add what they were reading.
std::string read_file(const std::filesystem::path& path);

// Reads the whole file and checks that it is UTF-8; invalid UTF-8 is a read failure
// with the message "stream did not contain valid UTF-8".
std::string read_text_file(const std::filesystem::path& path);

// Replaces the file at `path` with `content` so that a reader sees either the old or the
// new file, never a part: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the original. A symbolic link is followed, so its
// target is replaced and the link stays. An existing file keeps its permission bits;
// a new file gets `new_file_mode` (default: 0666 less the umask). Throws Error with the
// system's text on failure, and then leaves no temporary file behind. A signal that arrives
// meanwhile (core/interrupt) throws Interrupted once the temporary file is removed, or
// once the rename is done.
void write_file_atomic(const std::filesystem::path& path, std::string_view content,
                       std::optional<mode_t> new_file_mode = std::nullopt);

// True when anything (file, folder, link, even a dangling one) exists at `path`.
bool path_entry_exists(const std::filesystem::path& path);

// True when `path` leads to something, symbolic links followed (a dangling link does not).
bool path_exists(const std::filesystem::path& path);

}  // namespace trovela
