// UTF-16 conversions, long paths and error texts for the Windows sides.
#include "core/windows/windows_api.hpp"

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/error.hpp"

namespace fs = std::filesystem;

namespace trovela::windows {

namespace {

// Paths this long or longer need the "\\?\" form (MAX_PATH counts the final NUL).
constexpr std::size_t kLongPath = MAX_PATH - 12;

}  // namespace

std::wstring wide_from_utf8(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    // MultiByteToWideChar takes its length as an int, so anything longer cannot be passed in one
    // call.
    if (text.size() > INT_MAX) {
        throw Error("Text is too long for the system");
    }
    const int size = static_cast<int>(text.size());
    // This first call has a null output buffer, so it only measures the UTF-16 length.
    // MB_ERR_INVALID_CHARS makes malformed input return 0 instead of being quietly replaced, and
    // that 0 is the failure the next check throws on. An empty input returns early above because a
    // zero-length source also yields 0, which would otherwise read as invalid UTF-8.
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        throw Error("Text is not valid UTF-8: it cannot be passed to the system");
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8_from_wide(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    // No UTF-16 unit becomes more than 3 UTF-8 bytes, so this bound keeps the byte count from the
    // measuring call within int.
    if (text.size() > INT_MAX / 4) {
        throw Error("Text from the system is too long");
    }
    const int size = static_cast<int>(text.size());
    // This follows the same measure-then-fill pattern as wide_from_utf8. WC_ERR_INVALID_CHARS
    // turns an unpaired surrogate into a 0 result instead of a replacement character.
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size,
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        throw Error(
            "A name from the system is not valid UTF-16 (an unpaired surrogate) and has no "
            "UTF-8 form");
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), length,
                          nullptr, nullptr);
    return narrow;
}

std::wstring api_path(const fs::path& path)
{
    const std::wstring& native = path.native();
    // kLongPath is MAX_PATH (260) minus 12, which is 248. A 100-character path is returned
    // untouched, and so is one that already carries the "\\?\" prefix.
    if (native.size() < kLongPath || native.starts_with(L"\\\\?\\")) {
        return native;
    }
    std::error_code ignored;
    std::wstring absolute = fs::absolute(path, ignored).native();
    // If the path cannot be made absolute, the native form is passed on and the system reports any
    // problem itself.
    if (ignored) {
        return native;
    }
    // The system does not convert slashes in "\\?\" paths, so they are converted here.
    for (wchar_t& c : absolute) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // "\\?\" turns off the system's tidying of the path, so "." and ".." are resolved here.
    absolute = fs::path(absolute).lexically_normal().native();
    if (absolute.starts_with(L"\\\\")) {
        // A network path "\\server\share\x" becomes "\\?\UNC\server\share\x", because the long
        // form of a UNC path replaces its two leading backslashes with "UNC\".
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    }
    return L"\\\\?\\" + absolute;
}

int errno_from_windows(unsigned long code)
{
    // Any code not listed returns 0, which sends windows_error_text to the system's own message
    // instead.
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_INVALID_NAME:
            return EINVAL;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        default:
            return 0;
    }
}

std::string windows_error_text(unsigned long code)
{
    if (const int errnum = errno_from_windows(code); errnum != 0) {
        return system_error_text(errnum);
    }
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // `buffer`, which is why its address is cast and passed. On failure `length` is 0 and the
    // empty text leads to the numeric fallback.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    ::LocalFree(buffer);
    // Trailing line breaks, spaces and periods are removed so the text can sit inside a longer
    // message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "Windows error " + std::to_string(code);
    }
    // A message that cannot be converted gives the numeric form, so building an error text never
    // throws a second error.
    try {
        return utf8_from_wide(text);
    } catch (const Error&) {
        return "Windows error " + std::to_string(code);
    }
}

void throw_windows_error(unsigned long code)
{
    throw Error(windows_error_text(code));
}

}  // namespace trovela::windows
