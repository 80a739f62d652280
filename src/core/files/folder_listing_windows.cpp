// Listing folders on Windows: FindFirstFileW/FindNextFileW, names turned into UTF-8.
#include "core/files/folder_listing.hpp"

#include <cerrno>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/windows/windows_api.hpp"

namespace trovela {

namespace {

// Gives the glob walk its Windows file-system calls. list_folder searches the folder with a
// trailing "*" through FindFirstFileExW, and a FindHandle whose FindCloser ends the search on
// every return. It passes each name converted to UTF-8, with a type taken from its attributes and
// reparse tag. entry_type reads attributes without following links, while is_folder asks
// std::filesystem, which follows them. A path that cannot be converted to wide form ends in EILSEQ
// or false rather than in an escaping Error.
struct FindCloser {
    void operator()(HANDLE handle) const { ::FindClose(handle); }
};
using FindHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindCloser>;

// Only symlink and mount-point reparse tags count as links; any other reparse point falls back to
// the folder bit and is treated as a folder or other entry.
EntryType type_from_attributes(DWORD attributes, DWORD reparse_tag)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)) {
        return EntryType::link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::folder : EntryType::other;
}

// Maps the thread's last Windows error to errno; EIO where no mapping exists, so a failure never
// reports 0.
int last_error_as_errno()
{
    const int errnum = windows::errno_from_windows(::GetLastError());
    return errnum != 0 ? errnum : EIO;
}

std::wstring wide_path(const char* path)
{
    return windows::api_path(std::filesystem::path(windows::wide_from_utf8(path)));
}

}  // namespace

ListingEnd list_folder(const char* folder,
                       const std::function<void(std::string_view, EntryType)>& on_entry)
{
    std::wstring pattern;
    try {
        pattern = wide_path(folder);
    } catch (const Error&) {
        return {false, EILSEQ};
    }
    // A separator is added only when missing, so "a" and "a\" both give "a\*".
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    const FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                             FindExSearchNameMatch, nullptr, 0));
    if (find.get() == INVALID_HANDLE_VALUE) {
        // An empty folder still lists "." and ".."; a missing one fails.
        return {false, last_error_as_errno()};
    }
    do {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..") {
            continue;
        }
        std::string narrow;
        try {
            narrow = windows::utf8_from_wide(name);
        } catch (const Error&) {
            continue;  // a name no UTF-8 pattern can match
        }
        // For a reparse point dwReserved0 holds its reparse tag, which decides whether the entry
        // is a link.
        on_entry(narrow, type_from_attributes(data.dwFileAttributes, data.dwReserved0));
    } while (::FindNextFileW(find.get(), &data));
    // The loop ends when FindNextFileW fails; ERROR_NO_MORE_FILES is the normal end and is
    // reported as error 0.
    const DWORD error = ::GetLastError();
    return {true, error == ERROR_NO_MORE_FILES ? 0 : last_error_as_errno()};
}

std::optional<EntryType> entry_type(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    std::wstring wide;
    try {
        wide = wide_path(path);
    } catch (const Error&) {
        errno = EILSEQ;
        return std::nullopt;
    }
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        errno = last_error_as_errno();
        return std::nullopt;
    }
    // Here every reparse point counts as a link whatever its tag, since these attributes carry
    // none, unlike list_folder, which checks it.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return EntryType::link;
    }
    return type_from_attributes(data.dwFileAttributes, 0);
}

bool is_folder(const char* path)
{
    try {
        std::error_code ignored;
        // The error_code keeps std::filesystem from throwing, so only a conversion Error from
        // wide_path reaches the catch.
        return std::filesystem::is_directory(std::filesystem::path(wide_path(path)), ignored);
    } catch (const Error&) {
        return false;
    }
}

}  // namespace trovela
