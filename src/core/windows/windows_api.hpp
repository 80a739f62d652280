// core/windows: what the Windows sides of the other core topics share: <windows.h> itself,
// UTF-8 to UTF-16 and back at the system's edge, owned handles and the system's error texts.
// Only *_windows.cpp files include this header.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace trovela::windows {

// `text` as UTF-16 for the wide-character API. Throws Error "Text is not valid UTF-8: ..."
// when it cannot be converted.
std::wstring wide_from_utf8(std::string_view text);

// `text` from the wide-character API as UTF-8. Throws Error when it holds an unpaired
// surrogate, which no UTF-8 text can stand for.
std::string utf8_from_wide(std::wstring_view text);

// The form of `path` the wide file API takes: as it is while it is short; a long one is made
// absolute and prefixed with "\\?\" so that the system does not cut it at MAX_PATH.
std::wstring api_path(const std::filesystem::path& path);

// The errno value closest to the Windows error `code` (ENOENT for a missing file or
// folder, EACCES for a refused one), or 0 when there is none.
int errno_from_windows(unsigned long code);

// The system's text for `code`: the C library's errno wording when there is an errno value
// for it (so that messages read as they do on other systems), else the system's own.
std::string windows_error_text(unsigned long code);

// Throws Error with `windows_error_text(code)`.
[[noreturn]] void throw_windows_error(unsigned long code);

// A move-only owner of a kernel handle.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_handle, nullptr));
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    [[nodiscard]] HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset(HANDLE handle = nullptr)
    {
        if (m_handle != nullptr) {
            ::CloseHandle(m_handle);
        }
        m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }
    [[nodiscard]] HANDLE release() { return std::exchange(m_handle, nullptr); }

private:
    HANDLE m_handle = nullptr;
};

}  // namespace trovela::windows
