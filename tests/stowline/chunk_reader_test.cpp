#include "stowline/chunk_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/net/http_client.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::TempDir;

std::string copy_all(ChunkReader& reader, std::size_t size)
{
    std::string out(size, '\0');
    std::size_t at = 0;
    while (at < size) {
        const std::size_t count =
            reader.copy(out.data() + at, at, std::min<std::size_t>(7, size - at));
        if (count == http::kPartSourceFailed) {
            return "failed at " + std::to_string(at);
        }
        at += count;
    }
    return out;
}

TEST(ChunkReader, ReadsEachPieceIntoTheSameBufferAndHashesWhatItRead)
{
    TempDir dir;
    std::string content;
    for (int i = 0; i < 300000; ++i) {
        content += static_cast<char>('a' + i % 26);
    }
    const Fd fd(::open(dir.write("f.bin", content).c_str(), O_RDONLY | O_CLOEXEC));
    Sha256 digest;
    ChunkReader reader(fd.get(), 128 * 1024, digest);
    std::string joined;
    for (std::size_t done = 0; done < content.size();) {
        const std::size_t size = std::min<std::size_t>(128 * 1024, content.size() - done);
        reader.start(size);
        const std::string piece = copy_all(reader, size);
        EXPECT_EQ(copy_all(reader, size), piece);  // a resend gets the same bytes
        reader.finish();
        joined += piece;
        done += size;
    }
    EXPECT_TRUE(joined == content);
    EXPECT_EQ(digest.hex_digest(), sha256_hex(content));
}

TEST(ChunkReader, ReportsReadErrorsAndAFileThatEndsEarly)
{
    TempDir dir;
    const Fd short_file(::open(dir.write("short.bin", "12345").c_str(), O_RDONLY | O_CLOEXEC));
    Sha256 digest;
    ChunkReader reader(short_file.get(), 10, digest);
    reader.start(10);
    EXPECT_EQ(copy_all(reader, 10), "failed at 0");
    try {
        reader.abandon();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  "Unexpected end of file: the file became shorter while it was being uploaded");
    }

    const Fd folder(::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC));
    ChunkReader folder_reader(folder.get(), 10, digest);
    folder_reader.start(10);
    try {
        folder_reader.finish();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), system_error_text(EISDIR));
    }
    // Abandoning a piece half sent just stops it.
    const Fd fd(::open(dir.write("big.bin", std::string(1 << 20, 'x')).c_str(), O_RDONLY));
    ChunkReader abandoned(fd.get(), 1 << 20, digest);
    abandoned.start(1 << 20);
    std::string half(1 << 19, '\0');
    EXPECT_EQ(abandoned.copy(half.data(), 0, half.size()), half.size());
    EXPECT_NO_THROW(abandoned.abandon());
}

TEST(ChunkReader, ADigestFailureOnItsThreadFailsThePieceAndTheRest)
{
    TempDir dir;
    const Fd fd(::open(dir.write("f.bin", "0123456789").c_str(), O_RDONLY | O_CLOEXEC));
    int calls = 0;
    ChunkReader reader(fd.get(), 5, [&calls](std::string_view) {
        ++calls;
        throw Error("Failed to compute SHA-256", "the digest refused the bytes");
    });
    const auto expect_digest_failure = [&reader] {
        try {
            reader.finish();
            FAIL() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), (std::vector<std::string>{"Failed to compute SHA-256",
                                                               "the digest refused the bytes"}));
        }
    };
    reader.start(5);
    EXPECT_EQ(copy_all(reader, 5), "01234");
    expect_digest_failure();
    // The file's digest is lost with the first failure, so the next piece fails as well.
    reader.start(5);
    EXPECT_EQ(copy_all(reader, 5), "56789");
    expect_digest_failure();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace trovela
