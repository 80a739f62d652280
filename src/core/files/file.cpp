// Whole-file reading over the file seam, the same on every system.
#include "core/files/file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/error.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8.hpp"

namespace fs = std::filesystem;

namespace trovela {

std::filesystem::path path_from_utf8(std::string_view text)
{
    // char8_t marks the text as UTF-8 for the conversion to the system's own encoding.
    return fs::path(std::u8string(text.begin(), text.end()));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temp_path(std::exchange(other.m_temp_path, {}))
{
}

std::string read_descriptor(int fd, std::size_t max_bytes, std::string_view what,
                            std::string_view kind)
{
    std::string content;
    char buffer[65536];
    while (true) {
        // One byte past the limit tells an input of exactly the limit from a larger one.
        const std::size_t wanted = std::min(sizeof buffer, max_bytes + 1 - content.size());
        const std::ptrdiff_t got = read_some(fd, buffer, wanted);
        if (got < 0) {
            throw_system_error(errno);
        }
        if (got == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > max_bytes) {
            throw Error(fmt::format("{} is larger than {}, the limit for this kind of {}", what,
                                    size_limit_text(max_bytes), kind));
        }
    }
}

std::string read_file(const fs::path& path, std::size_t max_bytes)
{
    const Fd fd = open_without_blocking(path);
    if (!fd) {
        throw_system_error(errno);
    }
    if (const auto problem = check_regular_file(fd.get())) {
        throw Error(*problem);
    }
    return read_descriptor(fd.get(), max_bytes, "File", "file");
}

std::string read_text_file(const fs::path& path, std::size_t max_bytes)
{
    std::string content = read_file(path, max_bytes);
    if (!is_valid_utf8(content)) {
        throw Error("stream did not contain valid UTF-8");
    }
    return content;
}

std::optional<std::string> unreadable_file_reason(const fs::path& path)
{
    const Fd file = open_without_blocking(path);
    if (!file) {
        return system_error_text(errno);
    }
    return check_regular_file(file.get());
}

}  // namespace trovela
