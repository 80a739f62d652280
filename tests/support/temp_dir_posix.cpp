/*
 * POSIX implementations of the folder, environment and message helpers: folders come from mkdtemp,
 * variables go through setenv and unsetenv, paths keep their "/" form.
 */
#include "support/temp_dir.hpp"

#include <fmt/format.h>
#include <stdlib.h>

#include <stdexcept>

namespace trovela::testing {

std::filesystem::path make_unique_folder(const std::filesystem::path& parent)
{
    // mkdtemp overwrites the XXXXXX in this buffer, so the buffer itself is the new folder's name.
    std::string pattern = (parent / "trovela-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

void set_environment_variable(const std::string& name, const char* value)
{
    if (value != nullptr) {
        ::setenv(name.c_str(), value, 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::string native_path_text(std::string_view posix_form)
{
    return std::string(posix_form);
}

std::string read_only_refusal(unsigned posix_mode)
{
    // The mode prints as four octal digits: 0444 gives "mode 0444".
    return fmt::format("The file is read-only (mode {:04o}); it was left unchanged", posix_mode);
}

}  // namespace trovela::testing
