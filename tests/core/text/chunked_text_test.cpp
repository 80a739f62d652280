#include "core/text/chunked_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/process/platform.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

// Appends pieces that straddle the buffer's and the blocks' borders, one larger than both,
// and checks that every byte comes back in order.
void expect_every_byte_kept(ChunkedText& text)
{
    EXPECT_TRUE(text.empty());
    std::string expected;
    const std::string piece(ChunkedText::kBufferSize / 3 + 7, 'x');
    const std::string huge(ChunkedText::kBlockSize * 2 + 5, 'y');
    for (int i = 0; i < 4; ++i) {
        text.append(piece);
        text.append('\n');
        expected += piece + "\n";
    }
    text.append(huge);
    text.append("tail");
    expected += huge + "tail";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text.str() == expected);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(text.write_to(file));
    EXPECT_EQ(std::ftell(file), static_cast<long>(expected.size()));
    std::fclose(file);
}

TEST(ChunkedText, KeepsEveryByteInAFileThatHasNoName)
{
    testing::TempDir dir;
    {
        ChunkedText text(dir.path());
        expect_every_byte_kept(text);
        // Windows (and Wine) may keep the name until the file is closed.
        if (kHostPlatform != Platform::windows) {
            EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ChunkedText, KeepsEveryByteInMemoryWithoutATemporaryFolder)
{
    testing::TempDir dir;
    ChunkedText text(dir.path() / "missing");
    expect_every_byte_kept(text);
}

}  // namespace
}  // namespace trovela
