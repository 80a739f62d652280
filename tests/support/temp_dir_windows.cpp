#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "core/error.hpp"
#include "core/windows/windows_api.hpp"

namespace trovela::testing {

namespace {

// The UTF-16 form of `utf8`. Bytes that are not UTF-8 become a lone surrogate: what a POSIX
// test means by a value in no valid encoding is, in Windows' UTF-16 environment, a value that
// is not valid UTF-16.
std::wstring wide(const std::string& utf8)
{
    try {
        return windows::wide_from_utf8(utf8);
    } catch (const Error&) {
        return std::wstring(1, static_cast<wchar_t>(0xD800));
    }
}

}  // namespace

std::filesystem::path make_unique_folder(const std::filesystem::path& parent)
{
    // create_directory reports whether it made the folder, so a name another run took is
    // simply passed over.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            parent / ("trovela-test-" + std::to_string(random() % 1000000000));
        if (std::filesystem::create_directory(folder)) {
            return folder;
        }
    }
    throw std::runtime_error("no free test folder name");
}

void set_environment_variable(const std::string& name, const char* value)
{
    // Both the C runtime's copy (std::getenv) and the process environment change. The
    // runtime cannot hold an empty value and drops the variable; the process environment
    // keeps it empty, as a POSIX environment would.
    const std::wstring wide_name = wide(name);
    const std::wstring wide_value = value != nullptr ? wide(value) : std::wstring();
    if (_wputenv_s(wide_name.c_str(), wide_value.c_str()) != 0 ||
        SetEnvironmentVariableW(wide_name.c_str(),
                                value != nullptr ? wide_value.c_str() : nullptr) == 0) {
        throw std::runtime_error("cannot set " + name);
    }
}

std::string native_path_text(std::string_view posix_form)
{
    std::string text(posix_form);
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string read_only_refusal(unsigned /*posix_mode*/)
{
    return "The file is read-only (attribute R); it was left unchanged";
}

}  // namespace trovela::testing
