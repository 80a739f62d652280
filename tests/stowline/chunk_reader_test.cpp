/*
 * Tests the two readers behind a chunk upload. `ChunkReader` serves the bytes of one piece of an
 * open file: `start(offset, size)` picks the piece, `copy(dest, position, count)` fills from a
 * position inside it and returns the count or `http::kPartSourceFailed`, and `throw_read_error()`
 * afterwards raises the stored read error. `ChunkDigest` hashes the first given number of bytes of
 * a file with SHA-256, and `wait()` gives the hex digest or throws. The tests cover whole pieces,
 * resends, short files and directories.
 */
#include "stowline/chunk_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/files/fd.hpp"
#include "core/files/sha256.hpp"
#include "core/net/http_client.hpp"
#include "stowline/chunk_digest.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::TempDir;

// Asks for the piece in small steps, as the sender does; "failed at N" when a step failed.
std::string copy_all(ChunkReader& reader, std::size_t size)
{
    // Positions passed to `copy` are relative to the piece, so `at` counts from 0. For a 5-byte
    // file with `start(3, 10)`, the first step gets the 2 bytes at offsets 3 and 4, and the next
    // step, at 2, fails. That gives "failed at 2".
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

// Returns the `Error`'s message, or "no error" when the action did not throw.
std::string error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return "no error";
}

// The content repeats "a" to "z", so each piece's bytes depend on where it starts in the file.
std::string letters(std::size_t size)
{
    std::string content;
    for (std::size_t i = 0; i < size; ++i) {
        content += static_cast<char>('a' + i % 26);
    }
    return content;
}

TEST(ChunkReader, ServesEachPieceFromItsOffsetAndAResendReadsItAgain)
{
    TempDir dir;
    const std::string content = letters(300000);
    const Fd fd(::open(dir.write("f.bin", content).c_str(), O_RDONLY | O_CLOEXEC));
    ChunkReader reader(fd.get());
    std::string joined;
    // The 300000 bytes split into pieces of 131072, 131072 and 37856. The second `copy_all` on
    // each piece starts again at position 0 without calling `start` again, as a resent request
    // would, and must give the same bytes.
    for (std::size_t done = 0; done < content.size();) {
        const std::size_t size = std::min<std::size_t>(128 * 1024, content.size() - done);
        reader.start(done, size);
        const std::string piece = copy_all(reader, size);
        EXPECT_EQ(copy_all(reader, size), piece);
        EXPECT_NO_THROW(reader.throw_read_error());
        joined += piece;
        done += size;
    }
    EXPECT_TRUE(joined == content);
}

TEST(ChunkReader, ReportsReadErrorsAndAFileThatEndsEarly)
{
    TempDir dir;
    const Fd short_file(::open(dir.write("short.bin", "12345").c_str(), O_RDONLY | O_CLOEXEC));
    ChunkReader reader(short_file.get());
    // The piece asks for 10 bytes from offset 3, but only 2 remain in the file.
    reader.start(3, 10);
    EXPECT_EQ(copy_all(reader, 10), "failed at 2");
    EXPECT_EQ(error_of([&] { reader.throw_read_error(); }), kFileShrankText);
    reader.start(0, 5);  // the next piece starts afresh
    EXPECT_EQ(copy_all(reader, 5), "12345");

    // Opening a directory read-only succeeds, so the failure comes only on the first read, and its
    // EISDIR text is kept.
    const Fd folder(::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC));
    ChunkReader folder_reader(folder.get());
    folder_reader.start(0, 10);
    EXPECT_EQ(copy_all(folder_reader, 10), "failed at 0");
    EXPECT_EQ(error_of([&] { folder_reader.throw_read_error(); }), system_error_text(EISDIR));
}

TEST(ChunkDigest, HashesTheAnnouncedSizeOrFailsWithTheReadError)
{
    TempDir dir;
    const std::string content = letters(700000);  // several of the hasher's reads
    const Fd fd(::open(dir.write("f.bin", content).c_str(), O_RDONLY | O_CLOEXEC));
    // A file that grew after its size was announced: only the announced bytes count.
    EXPECT_EQ(ChunkDigest(fd.get(), 500001).wait(), sha256_hex(content.substr(0, 500001)));
    // With exactly the file's size, the digest covers the whole content. With size 0, it is the
    // digest of no bytes at all.
    EXPECT_EQ(ChunkDigest(fd.get(), content.size()).wait(), sha256_hex(content));
    EXPECT_EQ(ChunkDigest(fd.get(), 0).wait(), sha256_hex(""));
    // Asking for one byte more than the file holds counts as a file that shrank.
    EXPECT_EQ(error_of([&] { ChunkDigest(fd.get(), content.size() + 1).wait(); }), kFileShrankText);
    const Fd folder(::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(error_of([&] { ChunkDigest(folder.get(), 10).wait(); }), system_error_text(EISDIR));
}

TEST(ChunkDigest, ADigestNobodyWaitsForStopsEarly)
{
    TempDir dir;
    const std::filesystem::path path = dir.write("sparse.bin", "");
    std::filesystem::resize_file(path, std::uint64_t{64} << 30);  // hashing it would take minutes
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    {
        // The digest is destroyed at the end of this block without `wait()`. The test only
        // finishes in reasonable time if destruction stops the hashing of the 64 GiB file.
        const ChunkDigest digest(fd.get(), std::uint64_t{64} << 30);
    }
    SUCCEED();
}

}  // namespace
}  // namespace trovela
