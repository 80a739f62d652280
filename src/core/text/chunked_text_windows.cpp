// The blocks of ChunkedText on Windows: aligned allocations of the C runtime.
#include "core/text/chunked_text.hpp"

#include <malloc.h>

#include <new>

namespace trovela {

void ChunkedText::FreeBlock::operator()(char* block) const
{
    ::_aligned_free(block);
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
