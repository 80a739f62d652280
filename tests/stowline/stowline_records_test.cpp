/*
 * Tests the parsers that turn Stowline JSON replies into records: init, chunk, complete,
 * latest-version and API error. Each parser accepts both an object form with camelCase members and
 * a positional array form, where values appear in fixed order at every nesting level. Unknown
 * members are ignored. Absent or null optional members become std::nullopt. Wrong types,
 * out-of-range integers, duplicate or missing members and malformed JSON are refused, with
 * messages that name the dotted member path.
 */
#include "stowline/stowline_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/capture.hpp"

namespace trovela {
namespace {

using testing::failure_text;

// The id is the largest 64-bit unsigned value and the build the largest 32-bit one, so both limits
// must read without loss. md5 is null, platform and architecture are absent, and "extra" is an
// unknown member of nested shape.
constexpr const char* kComplete = R"({
  "success": true,
  "version": {"id": 18446744073709551615, "version": "1.2.3", "build": 4294967295,
              "versionString": "1.2.3+4294967295", "channel": "beta", "isDraft": false},
  "file": {"uuid": "u-1", "filename": "app.apk", "size": 5,
           "checksum": {"md5": null, "sha256": "ABC"}, "downloadUrl": "https://d/app.apk",
           "extra": [1, 2, {"x": null}]}
})";

TEST(StowlineRecords, ReadsObjectsWithOptionalAndUnknownMembers)
{
    const CompleteResponse complete = parse_complete_response(kComplete);
    EXPECT_TRUE(complete.success);
    EXPECT_EQ(complete.version.id, 18446744073709551615u);
    EXPECT_EQ(complete.version.build, 4294967295u);
    EXPECT_EQ(complete.version.channel, "beta");
    EXPECT_EQ(complete.file.platform, std::nullopt);
    EXPECT_EQ(complete.file.architecture, std::nullopt);
    EXPECT_EQ(complete.file.checksum.md5, std::nullopt);
    EXPECT_EQ(complete.file.checksum.sha256, "ABC");
    EXPECT_EQ(complete.file.download_url, "https://d/app.apk");

    // Surrounding whitespace, zero sizes and the unknown "hint" member are all accepted.
    const InitResponse init = parse_init_response(
        R"( {"sessionId": "s", "filename": "f", "fileSize": 0, "chunkSize": 10485760,
             "totalChunks": 0, "expiresAt": "soon", "hint": "ignored"} )");
    EXPECT_EQ(init.session_id, "s");
    EXPECT_EQ(init.chunk_size, 10485760u);

    const ChunkResponse chunk = parse_chunk_response(
        R"({"chunkIndex": 2, "uploadedChunks": 3, "totalChunks": 3, "progress": -1.5e2,
            "isComplete": true})");
    EXPECT_EQ(chunk.chunk_index, 2u);
    // progress has no range check, so a negative value in exponent form reads as -150.
    EXPECT_EQ(chunk.progress, -150.0);  // any number is accepted here

    const LatestVersionResponse latest = parse_latest_version_response(
        R"({"version": "1.2.3", "build": 7, "versionString": "1.2.3+7", "channel": "stable",
            "releaseNotes": null, "isRequired": true})");
    EXPECT_EQ(latest.build, 7u);
    // A null member and a missing member give the same std::nullopt.
    EXPECT_EQ(latest.release_notes, std::nullopt);
    EXPECT_EQ(latest.release_date, std::nullopt);
    EXPECT_EQ(latest.is_required, true);

    const ApiError error = parse_api_error(
        R"({"error": {"code": "QUOTA", "message": "Storage full", "details": {"any": [1]}}})");
    EXPECT_EQ(error.code, "QUOTA");
    EXPECT_EQ(error.message, "Storage full");
}

TEST(StowlineRecords, ReadsPositionalFormAtEveryLevel)
{
    const CompleteResponse complete = parse_complete_response(
        R"([true, [7, "1.0.0", 2, "1.0.0+2", "stable", true],
                  ["u", "f.apk", 3, null, "arm64", [null, "abc"], "https://d/f"]])");
    EXPECT_EQ(complete.version.id, 7u);
    EXPECT_TRUE(complete.version.is_draft);
    EXPECT_EQ(complete.file.architecture, "arm64");
    EXPECT_EQ(complete.file.checksum.sha256, "abc");

    EXPECT_EQ(parse_init_response(R"(["s", "f", 1, 2, 3, "t"])").total_chunks, 3u);
    // Only the four leading required values are given, so trailing optional positions may be left
    // out.
    EXPECT_EQ(parse_latest_version_response(R"(["2.0.0", 1, "2.0.0+1", "beta"])").channel, "beta");
    // The outer array wraps the error record, itself the pair of code and message.
    EXPECT_EQ(parse_api_error(R"([["C", "M"]])").message, "M");
}

TEST(StowlineRecords, RefusesRepliesThatDoNotFit)
{
    // Members shared by every case, so each case differs only in sessionId and totalChunks.
    const std::string init_tail =
        R"("filename": "f", "fileSize": 1, "chunkSize": 1, "expiresAt": "t")";
    const std::vector<std::pair<std::string, std::string>> bad_inits = {
        {"{\"sessionId\": \"s\", \"totalChunks\": -1, " + init_tail + "}",
         "member 'totalChunks' must be an unsigned integer, found the number -1"},
        {"{\"sessionId\": \"s\", \"totalChunks\": 4294967296, " + init_tail + "}",
         "member 'totalChunks' must be at most 4294967295, found 4294967296"},
        {"{\"sessionId\": \"s\", \"totalChunks\": 1.5, " + init_tail + "}",
         "member 'totalChunks' must be an unsigned integer, found the number 1.5"},
        {"{\"sessionId\": \"s\", \"sessionId\": \"t\", \"totalChunks\": 1, " + init_tail + "}",
         "duplicate member 'sessionId'"},
        {"{\"totalChunks\": 1, " + init_tail + "}", "missing member 'sessionId'"},
        {"{\"sessionId\": null, \"totalChunks\": 1, " + init_tail + "}",
         "member 'sessionId' must be a string, found null"},
        {"OK", "syntax error"},
        {"<html><body>502 Bad Gateway</body></html>", "syntax error"},
        {R"({"sessionId": "s")", "syntax error"},
        {"", "syntax error"},
        {"{} {}", "syntax error"},
    };
    for (const auto& [text, expected] : bad_inits) {
        const std::string message = failure_text([&] { (void)parse_init_response(text); });
        // Matching a substring lets the full message carry more text around the expected part.
        EXPECT_NE(message.find(expected), std::string::npos) << text << "\n -> " << message;
    }

    // A file without its download URL makes the whole answer unreadable; a negative id too.
    std::string no_url = kComplete;
    // 13 is the length of "downloadUrl" with its quotes. The snake_case name then counts as an
    // unknown member, so the required camelCase one is reported missing under its dotted path.
    no_url.replace(no_url.find(R"("downloadUrl")"), 13, R"("download_url")");
    EXPECT_EQ(failure_text([&] { (void)parse_complete_response(no_url); }),
              "missing member 'file.downloadUrl'");
    std::string negative_id = kComplete;
    // 20 is the digit count of the 64-bit maximum, so the whole number is replaced.
    negative_id.replace(negative_id.find("18446744073709551615"), 20, "-5");
    EXPECT_EQ(failure_text([&] { (void)parse_complete_response(negative_id); }),
              "member 'version.id' must be an unsigned integer, found the number -5");
    std::string too_large_id = kComplete;
    // 2^64 does not fit in the 64-bit id, so reading must fail rather than wrap around.
    too_large_id.replace(too_large_id.find("18446744073709551615"), 20, "18446744073709551616");
    EXPECT_NE(failure_text([&] { (void)parse_complete_response(too_large_id); }), "");

    // An error body without its message is no error record.
    EXPECT_EQ(failure_text([] { (void)parse_api_error(R"({"error": {"code": "X"}})"); }),
              "missing member 'error.message'");
    // The other required chunk members are absent.
    EXPECT_NE(failure_text([] { (void)parse_chunk_response(R"({"chunkIndex": 0})"); }), "");
    EXPECT_NE(failure_text([] {
                  (void)parse_chunk_response(
                      R"({"chunkIndex": 0, "uploadedChunks": 1, "totalChunks": 1,
                          "progress": "100", "isComplete": true})");
              }),
              "");
}

}  // namespace
}  // namespace trovela
