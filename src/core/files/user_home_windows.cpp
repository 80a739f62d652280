// The home folder on Windows: %USERPROFILE%, else the profile folder the system names.
#include "core/files/user_home.hpp"

#include "core/error.hpp"
#include "core/process/platform.hpp"
#include "core/windows/windows_api.hpp"

// After <windows.h>, which it needs.
#include <shlobj.h>

namespace trovela {

std::filesystem::path home_directory()
{
    if (const auto profile = env_value("USERPROFILE")) {
        return std::filesystem::path(windows::wide_from_utf8(*profile));
    }
    wchar_t* folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder);
    std::filesystem::path found;
    if (SUCCEEDED(result) && folder != nullptr) {
        found = folder;
    }
    ::CoTaskMemFree(folder);
    if (found.empty()) {
        throw Error("Cannot determine the home folder");
    }
    return found;
}

}  // namespace trovela
