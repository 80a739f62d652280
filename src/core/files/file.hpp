// Whole-file reading and atomic replacement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/files/fd.hpp"

namespace trovela {

// The path named by the UTF-8 text `text`. Every name the program holds as text (arguments,
// settings, names found on disk) is UTF-8; std::filesystem::path's own conversion from
// `char` reads the C library's narrow encoding instead, which on Windows is not UTF-8.
std::filesystem::path path_from_utf8(std::string_view text);

// Opens `path` for reading without waiting: a FIFO without a writer, or a device, cannot
// make the open block. Returns an invalid Fd, errno set, when the open fails. Check the
// descriptor with `check_regular_file` before reading from it.
Fd open_without_blocking(const std::filesystem::path& path);

// Nothing when `fd` is a regular file, which is then made blocking again for its reads; else
// why it is not to be read: "Is a directory", or "Not a regular file: a named pipe (FIFO)"
// (a character device, a block device, a socket). A FIFO or a device can block a reader
// forever or never end.
std::optional<std::string> check_regular_file(int fd);

// Limits for `read_file`. Each lies far above any real file of its kind; it only keeps a
// wrong path (a log, a disk image) from filling the memory.
// Files a person writes, or that this program keeps: configuration, .gitignore, project
// type definitions, the build cache. Real ones hold a few KiB.
inline constexpr std::size_t kSmallFileLimit = std::size_t{4} << 20;
// Files that tools write and that grow with what they hold: known_hosts (a managed fleet's
// lists run to megabytes), a project's version files (an Xcode project file, a generated
// source).
inline constexpr std::size_t kLargeFileLimit = std::size_t{64} << 20;

// Reads the whole of the regular file at `path` as bytes, when it holds at most `max_bytes`
// (for each kind of file, its caller chooses a limit far above any real file of that kind).
// Throws Error whose message is the system's text (for example "No such file or
// directory"), a `check_regular_file` problem, or "File is larger than 4 MiB, the limit for
// this kind of file"; callers add what they were reading.
std::string read_file(const std::filesystem::path& path, std::size_t max_bytes);

// Reads `fd` to its end, at most `max_bytes`; more is an error that names `what`, the limit
// and the `kind` of input it is fit for ("Standard input is larger than 4 MiB, the limit for
// this kind of input"). A read failure throws Error with the system's text.
std::string read_descriptor(int fd, std::size_t max_bytes, std::string_view what,
                            std::string_view kind);

// Reads the whole file as `read_file` does and checks that it is UTF-8; invalid UTF-8 is a
// read failure with the message "stream did not contain valid UTF-8".
std::string read_text_file(const std::filesystem::path& path, std::size_t max_bytes);

// Reads standard input to its end, at most `max_bytes` (an endless pipe is an error, not a
// growing buffer).
std::string read_standard_input(std::size_t max_bytes);

// Replaces the file at `path` with `content` so that a reader sees either the old or the
// new file, never a part: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the original. A symbolic link is followed, so its
// target is replaced and the link stays. An existing file keeps its permission bits;
// a new file gets `new_file_mode` (default: 0666 less the umask). An existing file that may
// not be written is refused before anything is written: "The file is read-only (mode
// 0444); it was left unchanged", or "Permission denied"; so is one that is not a regular
// file (`check_regular_file`'s texts). Throws Error with the system's text on failure, and
// then leaves no temporary file behind. A signal that arrives meanwhile (core/interrupt)
// throws Interrupted once the temporary file is removed, or once the rename is done.
void write_file_atomic(const std::filesystem::path& path, std::string_view content,
                       std::optional<unsigned> new_file_mode = std::nullopt);

// The first half of `write_file_atomic`, for replacing several files together: the
// constructor makes the same checks and writes `content` to a flushed temporary file beside
// `path` with the permission bits the file will have; `replace()` renames it over the file.
// Until then the file is untouched, and a StagedFile dropped without `replace()` removes its
// temporary file. Signals are the caller's to defer (core/interrupt).
class StagedFile {
public:
    StagedFile(const std::filesystem::path& path, std::string_view content,
               std::optional<unsigned> new_file_mode = std::nullopt);
    StagedFile(const std::string& path, std::string_view content,
               std::optional<unsigned> new_file_mode = std::nullopt)
        : StagedFile(path_from_utf8(path), content, new_file_mode)
    {
    }
    StagedFile(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    // Throws Error with the system's text when the rename fails; the file is then unchanged.
    void replace();

private:
    std::filesystem::path m_target;
    std::string m_temp_path;  // empty once renamed or moved away
};

// read() that starts again when a signal interrupts it: the number of bytes read, 0 at the
// end of the file, or -1 with errno set.
std::ptrdiff_t read_some(int fd, void* buffer, std::size_t size);

// The same at `offset` of the file, leaving the descriptor's position alone, so that several
// threads may read one descriptor at their own places.
std::ptrdiff_t read_some_at(int fd, void* buffer, std::size_t size, std::uint64_t offset);

// The size of the regular file behind `fd`; nothing when it cannot be examined (errno says
// why) or is not a regular file.
std::optional<std::uint64_t> regular_file_size(int fd);

// Why the regular file at `path` cannot be read, or nothing when it can: the system's text
// ("No such file or directory", "Permission denied") or `check_regular_file`'s. The open does
// not wait, so a FIFO or a device in its place cannot stop the check.
std::optional<std::string> unreadable_file_reason(const std::filesystem::path& path);

// True when anything (file, folder, link, even a dangling one) exists at `path`.
bool path_entry_exists(const std::filesystem::path& path);

// True when `path` leads to something, symbolic links followed (a dangling link does not).
bool path_exists(const std::filesystem::path& path);

// The same for a path held as UTF-8 text: settings, arguments and names found on disk are,
// and std::filesystem::path's own conversion from such text would be wrong on Windows.
inline Fd open_without_blocking(const std::string& path)
{
    return open_without_blocking(path_from_utf8(path));
}
inline std::string read_file(const std::string& path, std::size_t max_bytes)
{
    return read_file(path_from_utf8(path), max_bytes);
}
inline std::string read_text_file(const std::string& path, std::size_t max_bytes)
{
    return read_text_file(path_from_utf8(path), max_bytes);
}
inline void write_file_atomic(const std::string& path, std::string_view content,
                              std::optional<unsigned> new_file_mode = std::nullopt)
{
    write_file_atomic(path_from_utf8(path), content, new_file_mode);
}
inline std::optional<std::string> unreadable_file_reason(const std::string& path)
{
    return unreadable_file_reason(path_from_utf8(path));
}
inline bool path_entry_exists(const std::string& path)
{
    return path_entry_exists(path_from_utf8(path));
}
inline bool path_exists(const std::string& path)
{
    return path_exists(path_from_utf8(path));
}

}  // namespace trovela
