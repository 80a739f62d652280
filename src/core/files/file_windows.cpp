// Whole-file reading and atomic replacement on Windows: the wide file API behind C runtime
// descriptors, and ReplaceFileW so that a replaced file keeps its attributes and security.
#include "core/files/file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/terminal/interrupt.hpp"
#include "core/text/text.hpp"
#include "core/text/utf8.hpp"
#include "core/windows/windows_api.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

using windows::api_path;

// errno for the calling thread's last Windows error; EIO where no errno value fits.
int last_error_as_errno()
{
    const int errnum = windows::errno_from_windows(::GetLastError());
    return errnum != 0 ? errnum : EIO;
}

// The kernel handle behind a C runtime descriptor.
HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Opens `path` with `access`, folders too, sharing it with every other reader and writer.
windows::Handle open_handle(const fs::path& path, DWORD access)
{
    return windows::Handle(::CreateFileW(
        api_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::string not_regular_text(DWORD file_type)
{
    const char* kind = file_type == FILE_TYPE_PIPE   ? "a named pipe (FIFO)"
                       : file_type == FILE_TYPE_CHAR ? "a character device"
                                                     : "an unknown kind of file";
    return fmt::format("Not a regular file: {}", kind);
}

// Follows symbolic links until a non-link is reached, so that the replacement takes the
// place of the link's target rather than of the link itself.
fs::path resolve_links(const fs::path& path)
{
    fs::path current = path;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!fs::is_symlink(current, error)) {
            return current;
        }
        const fs::path target = fs::read_symlink(current, error);
        if (error) {
            throw Error(windows::windows_error_text(static_cast<unsigned long>(error.value())));
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw_system_error(ELOOP);
}

// Removes the temporary file unless it was moved into place.
class TempFileGuard {
public:
    explicit TempFileGuard(std::wstring path) : m_path(std::move(path)) {}
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    ~TempFileGuard()
    {
        if (!m_committed) {
            ::DeleteFileW(m_path.c_str());
        }
    }
    void commit() { m_committed = true; }

private:
    std::wstring m_path;
    bool m_committed = false;
};

// Creates a new temporary file beside `target`; `temp_path` receives its name.
windows::Handle create_temp_file(const fs::path& target, DWORD attributes, fs::path& temp_path)
{
    static std::atomic<unsigned> counter{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto unique = fmt::format(".tmp-{:x}-{:x}", ::GetCurrentProcessId(),
                                        counter.fetch_add(1) + ::GetTickCount());
        temp_path = folder / (target.filename().native() + windows::wide_from_utf8(unique));
        windows::Handle file(::CreateFileW(api_path(temp_path).c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_NEW, attributes, nullptr));
        if (file || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return windows::Handle();
}

void write_whole(HANDLE file, std::string_view content)
{
    while (!content.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, content.data(), chunk, &written, nullptr) || written == 0) {
            windows::throw_windows_error(::GetLastError());
        }
        content.remove_prefix(written);
    }
}

}  // namespace

Fd open_without_blocking(const fs::path& path)
{
    windows::Handle file = open_handle(path, GENERIC_READ);
    if (!file) {
        errno = last_error_as_errno();
        return Fd();
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        errno = EMFILE;
        return Fd();
    }
    // The descriptor owns the handle now.
    [[maybe_unused]] const HANDLE owned = file.release();
    return Fd(fd);
}

std::optional<std::string> check_regular_file(int fd)
{
    const HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE) {
        return system_error_text(EBADF);
    }
    const DWORD type = ::GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        return not_regular_text(type);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return windows::windows_error_text(::GetLastError());
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return system_error_text(EISDIR);
    }
    return std::nullopt;
}

std::string read_standard_input(std::size_t max_bytes)
{
    // The bytes as they come: no "\r\n" turned into "\n", no Ctrl-Z taken for the end.
    ::_setmode(0, _O_BINARY);
    return read_descriptor(0, max_bytes, "Standard input", "input");
}

StagedFile::StagedFile(const fs::path& path, std::string_view content,
                       std::optional<unsigned> new_file_mode)
    : m_target(resolve_links(path))
{
    const std::wstring target_name = api_path(m_target);
    const DWORD existing = ::GetFileAttributesW(target_name.c_str());
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw_system_error(EISDIR);
        }
        if ((existing & FILE_ATTRIBUTE_READONLY) != 0) {
            throw Error("The file is read-only (attribute R); it was left unchanged");
        }
        const windows::Handle probe = open_handle(m_target, GENERIC_WRITE);
        if (!probe) {
            windows::throw_windows_error(::GetLastError());
        }
        if (::GetFileType(probe.get()) != FILE_TYPE_DISK) {
            throw Error(not_regular_text(::GetFileType(probe.get())));
        }
    } else if (const DWORD error = ::GetLastError();
               error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        windows::throw_windows_error(error);
    } else if (new_file_mode && (*new_file_mode & 0222) == 0) {
        // The nearest Windows has to a mode without write permission.
        attributes = FILE_ATTRIBUTE_READONLY;
    }

    fs::path temp_path;
    windows::Handle file = create_temp_file(m_target, FILE_ATTRIBUTE_NORMAL, temp_path);
    if (!file) {
        windows::throw_windows_error(::GetLastError());
    }
    const std::wstring temp_name = api_path(temp_path);
    TempFileGuard guard(temp_name);
    write_whole(file.get(), content);
    if (!::FlushFileBuffers(file.get())) {
        windows::throw_windows_error(::GetLastError());
    }
    file.reset();
    if (existing == INVALID_FILE_ATTRIBUTES && attributes != FILE_ATTRIBUTE_NORMAL) {
        ::SetFileAttributesW(temp_name.c_str(), attributes);
    }
    guard.commit();
    m_temp_path = windows::utf8_from_wide(temp_name);
}

StagedFile::~StagedFile()
{
    if (!m_temp_path.empty()) {
        const std::wstring temp_name = windows::wide_from_utf8(m_temp_path);
        ::SetFileAttributesW(temp_name.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(temp_name.c_str());
    }
}

void StagedFile::replace()
{
    const std::wstring target_name = api_path(m_target);
    const std::wstring temp_name = windows::wide_from_utf8(m_temp_path);
    const DWORD existing = ::GetFileAttributesW(target_name.c_str());
    // ReplaceFileW keeps the original's attributes, security and creation time; it needs an
    // original, so a new file is moved into place instead.
    bool replaced = existing != INVALID_FILE_ATTRIBUTES &&
                    ::ReplaceFileW(target_name.c_str(), temp_name.c_str(), nullptr,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!replaced) {
        if (existing != INVALID_FILE_ATTRIBUTES) {
            ::SetFileAttributesW(temp_name.c_str(), existing);
        }
        if (!::MoveFileExW(temp_name.c_str(), target_name.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            ::SetFileAttributesW(temp_name.c_str(), FILE_ATTRIBUTE_NORMAL);
            windows::throw_windows_error(error);
        }
    }
    m_temp_path.clear();
}

void write_file_atomic(const fs::path& path, std::string_view content,
                       std::optional<unsigned> new_file_mode)
{
    // A Ctrl-C while the temporary file exists is honoured once the staged file has removed
    // it; the original stays whole.
    interrupt::Deferral defer_signals;
    StagedFile staged(path, content, new_file_mode);
    interrupt::throw_if_pending();
    staged.replace();
    defer_signals.end();
}

bool path_entry_exists(const fs::path& path)
{
    return ::GetFileAttributesW(api_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool path_exists(const fs::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(api_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    // A link: opening it follows it, and fails when it leads nowhere.
    return static_cast<bool>(open_handle(path, 0));
}

std::ptrdiff_t read_some(int fd, void* buffer, std::size_t size)
{
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

std::ptrdiff_t read_some_at(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    const HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // A read at an offset moves the position of a handle opened for synchronous use (the
    // kind a descriptor has): it is put back, since writes to the same descriptor go there.
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        errno = last_error_as_errno();
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
    const bool read = ::ReadFile(file, buffer, wanted, &count, &at) != 0;
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
    if (!read) {
        if (error == ERROR_HANDLE_EOF) {
            return 0;
        }
        errno = windows::errno_from_windows(error) != 0 ? windows::errno_from_windows(error) : EIO;
        return -1;
    }
    return static_cast<std::ptrdiff_t>(count);
}

std::optional<std::uint64_t> regular_file_size(int fd)
{
    const HANDLE file = handle_of(fd);
    if (file == INVALID_HANDLE_VALUE || ::GetFileType(file) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

}  // namespace trovela
