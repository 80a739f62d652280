#include "core/text/chunked_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace trovela {
namespace {

TEST(ChunkedText, KeepsEveryByteAcrossBlocks)
{
    ChunkedText text;
    EXPECT_TRUE(text.empty());
    std::string expected;
    // Pieces that straddle block borders, and one larger than a block.
    const std::string piece(ChunkedText::kBlockSize / 3 + 7, 'x');
    const std::string huge(ChunkedText::kBlockSize * 2 + 5, 'y');
    for (int i = 0; i < 4; ++i) {
        text.append(piece);
        text.append('\n');
        expected += piece + "\n";
    }
    text.append(huge);
    expected += huge;
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_EQ(text.str(), expected);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(text.write_to(file));
    EXPECT_EQ(std::ftell(file), static_cast<long>(expected.size()));
    std::fclose(file);
}

}  // namespace
}  // namespace trovela
