// ChunkedText on Windows: its temporary file, which the system deletes when its one handle
// closes (also when the program is killed) or at once, and its blocks, aligned allocations
// of the C runtime.
#include "core/text/chunked_text.hpp"

#include <fcntl.h>
#include <io.h>
#include <malloc.h>

#include <atomic>
#include <new>
#include <string>

#include "core/windows/windows_api.hpp"

namespace trovela {

namespace {

// FileDispositionInfoEx, which MinGW's headers declare only for a newer target than ours.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

}  // namespace

void ChunkedText::FreeBlock::operator()(char* block) const
{
    ::_aligned_free(block);
}

Fd ChunkedText::open_unnamed_file(const std::filesystem::path& folder)
{
    // A fresh name, deleted on close and opened by nobody else.
    static std::atomic<unsigned> counter{0};
    SECURITY_ATTRIBUTES not_inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = L"trovela-output-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(::GetTickCount64()) + L"-" +
                                  std::to_wstring(counter.fetch_add(1));
        windows::Handle file(
            ::CreateFileW(windows::api_path(folder / name).c_str(),
                          GENERIC_READ | GENERIC_WRITE | DELETE, 0, &not_inherited, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                              FILE_FLAG_DELETE_ON_CLOSE,
                          nullptr));
        if (!file) {
            if (::GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return Fd();
        }
        // Where the file system allows it (NTFS, Windows 10 1709 on), the name goes at once,
        // as on POSIX systems; elsewhere it stays until the handle closes.
        FILE_DISPOSITION_INFO_EX unnamed{FILE_DISPOSITION_FLAG_DELETE |
                                         FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
        ::SetFileInformationByHandle(file.get(), kDispositionInfoEx, &unnamed, sizeof unnamed);
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_BINARY);
        if (fd < 0) {
            return Fd();
        }
        static_cast<void>(file.release());  // the descriptor owns the handle now
        return Fd(fd);
    }
    return Fd();
}

ChunkedText::Block ChunkedText::new_block()
{
    // Left uninitialised, so that only the part written to takes memory.
    void* block = ::_aligned_malloc(kBlockSize, 4096);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return Block(static_cast<char*>(block));
}

}  // namespace trovela
