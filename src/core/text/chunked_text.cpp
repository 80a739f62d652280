// Growing text behind a small buffer, in a temporary file or in memory blocks.
#include "core/text/chunked_text.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "core/files/file.hpp"

namespace trovela {

namespace {

std::optional<std::filesystem::path> system_temporary_folder()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // Without a temporary folder, m_folder stays empty, so spill never makes a file and the text
    // goes to memory blocks.
    return error ? std::nullopt : std::optional(std::move(folder));
}

}  // namespace

ChunkedText::ChunkedText() : m_folder(system_temporary_folder()) {}

ChunkedText::ChunkedText(std::filesystem::path folder) : m_folder(std::move(folder)) {}

void ChunkedText::append(std::string_view text)
{
    // The size counts every byte, wherever it ends up.
    m_size += text.size();
    // The buffer is emptied into the file only when this append would take it past kBufferSize.
    // Once m_in_memory is set, the buffer is no longer used.
    if (!m_in_memory && m_buffer.size() + text.size() > kBufferSize) {
        spill();
        // After a successful spill the buffer is empty. A text of at least kBufferSize then skips
        // the buffer, and if writing it fails, it goes to the blocks below.
        if (!m_in_memory && text.size() >= kBufferSize) {
            // Too large for the buffer: straight to the file.
            if (write_all(m_file.get(), text)) {
                m_in_file += text.size();
                return;
            }
            m_in_memory = true;
        }
    }
    if (m_in_memory) {
        append_to_blocks(text);
        return;
    }
    // The whole buffer is reserved once, so it never regrows while filling.
    if (m_buffer.capacity() < kBufferSize) {
        m_buffer.reserve(kBufferSize);
    }
    m_buffer.append(text);
}

void ChunkedText::spill()
{
    if (!m_file && m_folder) {
        m_file = open_unnamed_file(*m_folder);
        m_folder.reset();  // one attempt: a failure would only repeat
    }
    if (m_file && write_all(m_file.get(), m_buffer)) {
        m_in_file += m_buffer.size();
        m_buffer.clear();
        return;
    }
    // The file holds what it took before the failure; what follows goes to memory.
    m_in_memory = true;
    // The buffer's bytes follow the file's bytes in order. Swapping with an empty string then
    // releases its capacity, which clear would keep.
    append_to_blocks(m_buffer);
    std::string().swap(m_buffer);
}

void ChunkedText::append_to_blocks(std::string_view text)
{
    while (!text.empty()) {
        // `used` is the fill of the last block. A new block is added only when all blocks are
        // full: at exactly 2 MiB in one block, used is 0 and a second block is pushed.
        const size_t used = m_in_blocks % kBlockSize;
        if (used == 0 && m_in_blocks == m_blocks.size() * kBlockSize) {
            m_blocks.push_back(new_block());
        }
        const size_t take = std::min(text.size(), kBlockSize - used);
        std::memcpy(m_blocks.back().get() + used, text.data(), take);
        m_in_blocks += take;
        text.remove_prefix(take);
    }
}

template <typename Take>
bool ChunkedText::each_piece(Take take) const
{
    // The pieces come file first, then blocks, then buffer, which is the order their bytes were
    // appended in. The buffer and the blocks are never both non-empty.
    if (m_in_file > 0) {
        std::string piece(kBufferSize, '\0');
        for (std::uint64_t done = 0; done < m_in_file;) {
            const auto wanted =
                static_cast<size_t>(std::min<std::uint64_t>(piece.size(), m_in_file - done));
            // Each read is at the explicit offset `done`. A read of zero or less stops with false.
            const std::ptrdiff_t count = read_some_at(m_file.get(), piece.data(), wanted, done);
            if (count <= 0 || !take(std::string_view(piece.data(), static_cast<size_t>(count)))) {
                return false;
            }
            done += static_cast<std::uint64_t>(count);
        }
    }
    size_t left = m_in_blocks;
    for (const auto& block : m_blocks) {
        // Only the last block can be partly filled.
        const size_t length = std::min(left, kBlockSize);
        if (!take(std::string_view(block.get(), length))) {
            return false;
        }
        left -= length;
    }
    return m_buffer.empty() || take(std::string_view(m_buffer));
}

bool ChunkedText::write_to(std::FILE* stream) const
{
    return each_piece([stream](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
    });
}

std::string ChunkedText::str() const
{
    std::string text;
    // All pieces are gathered into one string reserved at the full size.
    text.reserve(m_size);
    each_piece([&text](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

}  // namespace trovela
