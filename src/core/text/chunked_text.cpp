// Block-wise growing text.
#include "core/text/chunked_text.hpp"

#include <algorithm>
#include <cstring>

namespace trovela {

void ChunkedText::append(std::string_view text)
{
    while (!text.empty()) {
        const size_t used = m_size % kBlockSize;
        if (used == 0 && m_size == m_blocks.size() * kBlockSize) {
            m_blocks.push_back(new_block());
        }
        const size_t take = std::min(text.size(), kBlockSize - used);
        std::memcpy(m_blocks.back().get() + used, text.data(), take);
        m_size += take;
        text.remove_prefix(take);
    }
}

bool ChunkedText::write_to(std::FILE* stream) const
{
    size_t left = m_size;
    for (const auto& block : m_blocks) {
        const size_t length = std::min(left, kBlockSize);
        if (std::fwrite(block.get(), 1, length, stream) != length) {
            return false;
        }
        left -= length;
    }
    return true;
}

std::string ChunkedText::str() const
{
    std::string text;
    text.reserve(m_size);
    size_t left = m_size;
    for (const auto& block : m_blocks) {
        const size_t length = std::min(left, kBlockSize);
        text.append(block.get(), length);
        left -= length;
    }
    return text;
}

}  // namespace trovela
