// Small pieces shared by the version file writers.
#include "version/file_edit.hpp"

#include <fmt/format.h>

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
