// Text that grows by appending, however long it gets, in little memory: past a small buffer
// it goes to an unlinked temporary file, which the system removes when the program ends,
// however it ends. Where no temporary file can be made (no writable temporary folder, a
// full disk), it stays in memory, in large blocks that never need a copy of themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/fd.hpp"

namespace trovela {

class ChunkedText {
public:
    static constexpr size_t kBufferSize = size_t{256} << 10;
    static constexpr size_t kBlockSize = size_t{2} << 20;

    // Keeps the text in the system's temporary folder (TMPDIR on POSIX).
    ChunkedText();
    // Keeps the text in `folder` instead.
    explicit ChunkedText(std::filesystem::path folder);

    void append(std::string_view text);
    void append(char c) { append(std::string_view(&c, 1)); }

    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }

    // Writes the whole text to `stream`; false when writing (or reading it back) failed.
    bool write_to(std::FILE* stream) const;
    [[nodiscard]] std::string str() const;

private:
    struct FreeBlock {
        void operator()(char* block) const;
    };
    using Block = std::unique_ptr<char[], FreeBlock>;
    static Block new_block();
    // The system's side: a new temporary file in `folder` that has no name any more, open
    // for reading and writing and not inherited by child processes; an invalid Fd when none
    // can be made.
    static Fd open_unnamed_file(const std::filesystem::path& folder);

    // Moves the buffer to the file, making it first; on failure everything from then on
    // stays in memory.
    void spill();
    void append_to_blocks(std::string_view text);
    // Passes the text, in order, to `take` piece by piece; false when reading the file back
    // failed or `take` did.
    template <typename Take>
    bool each_piece(Take take) const;

    std::optional<std::filesystem::path> m_folder;  // nothing: no temporary folder
    Fd m_file;
    bool m_in_memory = false;     // no file could be made or written
    std::uint64_t m_in_file = 0;  // the text's first bytes, in the file
    std::string m_buffer;         // the bytes after them while the file is used
    std::vector<Block> m_blocks;  // the bytes after them once in memory
    size_t m_in_blocks = 0;
    size_t m_size = 0;
};

}  // namespace trovela
