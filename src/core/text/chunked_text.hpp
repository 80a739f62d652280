// Text that grows by appending, kept in large blocks: it never needs a copy of itself
// when it grows, so its memory stays close to its size however long it gets.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

class ChunkedText {
public:
    static constexpr size_t kBlockSize = size_t{2} << 20;

    void append(std::string_view text);
    void append(char c) { append(std::string_view(&c, 1)); }

    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }

    // Writes the whole text to `stream`; false when writing failed.
    bool write_to(std::FILE* stream) const;
    [[nodiscard]] std::string str() const;

private:
    struct FreeBlock {
        void operator()(char* block) const;
    };
    using Block = std::unique_ptr<char[], FreeBlock>;
    static Block new_block();

    std::vector<Block> m_blocks;
    size_t m_size = 0;
};

}  // namespace trovela
