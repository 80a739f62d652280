// The blocks of ChunkedText on POSIX: aligned allocations the kernel may back with huge pages.
#include "core/text/chunked_text.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace trovela {

void ChunkedText::FreeBlock::operator()(char* block) const
{
    std::free(block);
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
