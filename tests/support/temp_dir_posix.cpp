#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace trovela::testing {

std::filesystem::path make_unique_folder(const std::filesystem::path& parent)
{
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

}  // namespace trovela::testing
