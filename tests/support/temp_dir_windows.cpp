#include "support/temp_dir.hpp"

#include <stdlib.h>
#include <windows.h>

#include <random>
#include <stdexcept>

namespace trovela::testing {

namespace {

std::wstring wide(const std::string& utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) {
        throw std::runtime_error("not UTF-8: " + utf8);
    }
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        text.data(), length);
    return text;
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
    // The C runtime's copy and the process environment both change; an empty value removes
    // the variable, as Windows has no empty variables.
    if (_wputenv_s(wide(name).c_str(), value != nullptr ? wide(value).c_str() : L"") != 0) {
        throw std::runtime_error("cannot set " + name);
    }
}

}  // namespace trovela::testing
