// The home folder on Windows: %USERPROFILE%, else the profile folder the system names; the
// state folder: %LOCALAPPDATA%, else the local application data folder the system names.
#include "core/files/user_home.hpp"

#include "core/error.hpp"
#include "core/process/platform.hpp"
#include "core/windows/windows_api.hpp"

// After <windows.h>, which it needs.
#include <shlobj.h>

namespace trovela {

namespace {

// The folder that `variable` names when it is set and not empty, else the known folder `id`;
// throws Error(`unknown`) when neither is there.
std::filesystem::path user_folder(const char* variable, const KNOWNFOLDERID& id,
                                  const char* unknown)
{
    if (const auto value = env_value(variable)) {
        return std::filesystem::path(windows::wide_from_utf8(*value));
    }
    wchar_t* folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &folder);
    std::filesystem::path found;
    if (SUCCEEDED(result) && folder != nullptr) {
        found = folder;
    }
    ::CoTaskMemFree(folder);
    if (found.empty()) {
        throw Error(unknown);
    }
    return found;
}

}  // namespace

std::filesystem::path home_directory()
{
    return user_folder("USERPROFILE", FOLDERID_Profile, "Cannot determine the home folder");
}

std::filesystem::path user_state_directory()
{
    return user_folder("LOCALAPPDATA", FOLDERID_LocalAppData,
                       "Cannot determine the local application data folder");
}

}  // namespace trovela
