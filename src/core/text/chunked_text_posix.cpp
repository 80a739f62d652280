// ChunkedText on POSIX: its temporary file, unlinked at once, and its blocks, aligned
// allocations the kernel may back with huge pages.
#include "core/text/chunked_text.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

namespace trovela {

void ChunkedText::FreeBlock::operator()(char* block) const
{
    std::free(block);
}

Fd ChunkedText::open_unnamed_file(const std::filesystem::path& folder)
{
    std::string name = (folder / "trovela-output-XXXXXX").string();
    Fd file(::mkostemp(name.data(), O_CLOEXEC));
    if (file) {
        ::unlink(name.c_str());
    }
    return file;
}

ChunkedText::Block ChunkedText::new_block()
{
    // Aligned to its size, so that the system may back it with one huge page: a few page
    // faults instead of hundreds per block. Left uninitialised, so that only the part
    // written to takes memory.
    void* block = std::aligned_alloc(kBlockSize, kBlockSize);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    ::madvise(block, kBlockSize, MADV_HUGEPAGE);
#endif
    return Block(static_cast<char*>(block));
}

}  // namespace trovela
