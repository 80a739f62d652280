/*
 * Tests artifact labelling by file name, and the upload of artifacts to a local test server that
 * records each request and can be told to answer badly. Each artifact goes through an init
 * request, its chunks and a complete request, and gets a `ServerUploadResult` with either the
 * server's ids and download URL or a single error message. A failed artifact does not stop the
 * ones after it. The fixture records requested sleeps instead of sleeping and turns off the
 * progress display, so retry delays are checked without waiting. It rebuilds the client from
 * `config` on every upload.
 */
#include "stowline/chunked_upload.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text/text.hpp"
#include "stowline/artifact_labels.hpp"
#include "support/capture.hpp"
#include "support/random_bytes.hpp"
#include "support/stowline_stand_in.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::random_bytes;
using testing::RecordedRequest;
using testing::Reply;
using testing::StoredFile;
using testing::StowlineStandIn;
using testing::TempDir;

// Used to check that waits after a rate limit are written in whole MiB-sized chunks of the
// configured size; `config.chunk_size` is what init asks for, but the server's answer decides the
// size actually sent.
constexpr std::uint64_t kMiB = 1024 * 1024;
// The verbose test checks that this value never appears in what is written to standard error.
constexpr const char* kApiKey = "key-that-must-stay-secret";

TEST(ArtifactLabels, ClassifyByNameAndPath)
{
    struct Case {
        const char* path;
        const char* architecture;
        const char* platform;
    };
    // The architecture and platform come only from the file name, and extensions are matched as
    // written, so ".AAB" is not a bundle. One name can get an architecture but no platform, as
    // "myapp-setup.exe.sig" does.
    const Case cases[] = {
        {"build/app-release.aab", "bundle", "android"},
        {"build/app-release.AAB", "universal", "android"},
        {"out/tool-1.2.0-linux-amd64.tar.gz", "linux-x64", "linux"},
        {"out/tool-linux-aarch64.tgz", "linux-arm64", "linux"},
        {"out/tool-darwin-x64.zip", "macos-x64", "macos"},
        {"out/tool-macos-apple.dmg", "macos-arm64", "macos"},
        {"out/tool-win-x64.zip", "x86_64", "windows"},
        {"out/tool-win64.zip", "universal", "windows"},
        {"out/myapp.exe", "windows-x64", "windows"},
        {"out/myapp-setup.exe.sig", "windows-x64", "unknown"},
        {"out/app-arm64-v8a-release.apk", "arm64-v8a", "android"},
        {"out/app-armeabi_v7a.apk", "armeabi-v7a", "android"},
        {"out/app-x86_64.apk", "x86_64", "android"},
        {"out/app-x86.apk", "x86", "android"},
        {"out/App.IPA", "universal", "ios"},
        {"out/app-arm64.msix", "arm64", "windows"},
        {"out/foo.bin", "universal", "unknown"},
        {"x64-builds/foo.AppImage", "universal", "linux"},  // only the file name is labelled
        {"out/pkg.deb", "universal", "linux"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server_architecture(c.path), c.architecture) << c.path;
        EXPECT_EQ(server_platform(c.path, std::nullopt), c.platform) << c.path;
    }
    // A platform passed in replaces the one guessed from the name.
    EXPECT_EQ(server_platform("out/myapp.exe", std::string("android")), "android");
}

class ChunkedUpload : public ::testing::Test {
protected:
    TempDir dir;
    StowlineStandIn server;
    std::vector<std::chrono::seconds> waits;
    ChunkedUploadOptions options;
    StowlineConfig config;

    ChunkedUpload()
    {
        // The trailing "/" makes no difference to the request paths: error messages built from the
        // address without it (as in the failure cases below) show the same "/api/upload/..."
        // paths.
        config.api_url = server.url() + "/";
        config.api_key = kApiKey;
        config.channel = "stable";
        config.chunk_size = 1 * kMiB;
        // Each requested wait is only recorded, so the rate-limit tests can check the delays and
        // their count.
        options.sleep = [this](std::chrono::seconds wait) { waits.push_back(wait); };
        options.progress = {};
    }

    StowlineClient client(bool verbose = false)
    {
        // The bundle id given here is sent as "bundle_id" in the init body.
        StowlineClient made(config, "com.example.app");
        made.set_verbose(verbose);
        return made;
    }

    UploadMapping artifact(const std::string& name, std::string_view content)
    {
        // Writes the content under "build/" and maps it to a remote name that is the local name
        // with "remote-" in front.
        return UploadMapping{dir.write("build/" + name, content).string(), "remote-" + name};
    }

    // The default version gives "version":"1.2.3" and "build_number":7 in the request bodies.
    std::vector<ServerUploadResult> upload(const std::vector<UploadMapping>& mappings,
                                           const Version& version = Version{1, 2, 3, 7},
                                           const std::optional<std::string>& channel = {},
                                           const std::optional<std::string>& changelog = {})
    {
        StowlineClient made = client();
        return upload_artifacts_to_server(made, mappings, version, channel, changelog, options);
    }
};

TEST_F(ChunkedUpload, SendsTheFileInChunksOfTheServersSize)
{
    // The server answers init with 10 MiB chunks, so a 25 MiB file goes as 10, 10 and 5 MiB. That
    // makes five requests in all: init, three chunks, complete.
    server.set_chunk_size(10485760);  // not the configured 1 MiB
    const std::string bytes = random_bytes(25 * kMiB, 1);
    const UploadMapping mapping = artifact("app-arm64-v8a-release.apk", bytes);

    const std::vector<ServerUploadResult> results = upload({mapping});
    ASSERT_EQ(results.size(), 1u);
    const ServerUploadResult& result = results[0];
    EXPECT_TRUE(result.success) << result.error.value_or("");
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.local_path, mapping.local_path);
    EXPECT_EQ(result.remote_filename, "remote-app-arm64-v8a-release.apk");
    EXPECT_EQ(result.architecture, "arm64-v8a");
    EXPECT_EQ(result.file_uuid, "file-2");
    EXPECT_EQ(result.version_id, 1002u);
    EXPECT_EQ(result.download_url, server.download_url_of("file-2"));

    const std::vector<StoredFile> stored = server.stored_files();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].chunks, (std::vector<std::size_t>{10485760, 10485760, 5242880}));
    EXPECT_TRUE(stored[0].bytes == bytes);

    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].path, testing::kStandInInit);
    EXPECT_EQ(requests[4].path, testing::kStandInComplete);
    // Each chunk is a multipart body with exactly three parts in this order: the session id from
    // init, the chunk's index counted from 0, and the bytes. Each chunk request also carries the
    // API key header.
    for (int index = 0; index < 3; ++index) {
        const RecordedRequest& chunk = requests[1 + index];
        ASSERT_EQ(chunk.parts.size(), 3u);
        EXPECT_EQ(chunk.parts[0].name, "session_id");
        EXPECT_EQ(chunk.parts[0].content, "session-1");
        EXPECT_EQ(chunk.parts[1].name, "chunk_index");
        EXPECT_EQ(chunk.parts[1].content, std::to_string(index));
        EXPECT_EQ(chunk.parts[2].name, "chunk");
        EXPECT_EQ(chunk.parts[2].filename, "chunk");
        EXPECT_EQ(chunk.parts[2].content_type, "application/octet-stream");
        EXPECT_EQ(chunk.header("X-API-Key"), kApiKey);
    }
}

TEST_F(ChunkedUpload, BodiesCarryTheirMembersInAscendingKeyOrder)
{
    config.create_as_draft = true;
    const UploadMapping mapping = artifact("app.apk", "12345");
    ASSERT_TRUE(upload({mapping}, Version{1, 2, 3, 7}, "beta", "Fixes \"quotes\"")[0].success);
    ASSERT_EQ(server.stored_files().size(), 1u);
    // Members are sorted by key in both bodies, and the changelog's quotes are escaped as JSON.
    // `create_as_draft` shows up only in the complete body, as "is_draft".
    EXPECT_EQ(server.stored_files()[0].init_body,
              R"({"architecture":"universal","build_number":7,"bundle_id":"com.example.app",)"
              R"("chunk_size":1048576,"file_size":5,"filename":"remote-app.apk",)"
              R"("platform":"android","version":"1.2.3"})");
    EXPECT_EQ(server.stored_files()[0].complete_body,
              R"({"architecture":"universal","build_number":7,"changelog":"Fixes \"quotes\"",)"
              R"("channel":"beta","is_draft":true,"platform":"android",)"
              R"("session_id":"session-1","version":"1.2.3"})");

    // Without a build number, channel or changelog.
    config.platform = "android";
    const UploadMapping exe = artifact("tool.exe", "x");
    ASSERT_TRUE(upload({exe}, Version{2, 0, 0, std::nullopt})[0].success);
    const StoredFile second = server.stored_files().at(1);
    EXPECT_EQ(second.init_body.find("build_number"), std::string::npos) << second.init_body;
    // With no build number, init leaves "build_number" out. The complete body gets an empty
    // changelog and falls back to the configured channel "stable".
    EXPECT_EQ(second.complete_body,
              R"({"architecture":"windows-x64","changelog":"","channel":"stable",)"
              R"("is_draft":true,"platform":"android","session_id":"session-3",)"
              R"("version":"2.0.0"})");
}

TEST_F(ChunkedUpload, WaitsOutTheRateLimitAndResendsTheSameBytes)
{
    // With 4-byte chunks, the 10 bytes go as "0123", "4567" and "89". Chunk 2 is rate-limited
    // three times, so it is sent four times, with a 10 s wait before each resend. The counter
    // shows the retry out of at most 10.
    server.set_chunk_size(4);
    const std::string bytes = "0123456789";
    const UploadMapping mapping = artifact("app.apk", bytes);
    server.rate_limit_chunk(2, 3);
    std::vector<ServerUploadResult> results;
    const std::string err = testing::captured_stderr([&] { results = upload({mapping}); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>(3, std::chrono::seconds(10))));
    EXPECT_EQ(err,
              "⏳ Rate limited, waiting 10s before retry (1/10)\n"
              "⏳ Rate limited, waiting 10s before retry (2/10)\n"
              "⏳ Rate limited, waiting 10s before retry (3/10)\n");
    std::vector<std::string> sent;
    for (const RecordedRequest& request : server.requests(testing::kStandInChunk)) {
        sent.push_back(request.part("chunk_index")->content + ":" + request.part("chunk")->content);
    }
    // Each resend carries the same index and bytes as the refused attempt.
    EXPECT_EQ(sent, (std::vector<std::string>{"0:0123", "1:4567", "2:89", "2:89", "2:89", "2:89"}));
    EXPECT_TRUE(results[0].success) << results[0].error.value_or("");
    EXPECT_EQ(server.stored_files().at(0).bytes, bytes);
}

TEST_F(ChunkedUpload, GivesUpAfterTheTenthRateLimitedAttempt)
{
    // The first ten chunk requests are refused. "a.apk" has a single chunk, so it uses up all ten
    // attempts, with nine waits between them, and then fails. "b.apk"'s chunk is the eleventh
    // request and goes through.
    server.rate_limit_chunks(10);
    const std::vector<UploadMapping> mappings = {artifact("a.apk", "aaaa"),
                                                 artifact("b.apk", "bbbb")};
    std::vector<ServerUploadResult> results;
    testing::captured_stderr([&] { results = upload(mappings); });
    ASSERT_EQ(results.size(), 2u);
    // A failed artifact has no download URL, version id or file uuid, only its error.
    EXPECT_FALSE(results[0].success);
    EXPECT_EQ(results[0].error, "Chunk upload failed: Rate limited after 10 retries");
    EXPECT_EQ(results[0].download_url, std::nullopt);
    EXPECT_EQ(results[0].version_id, std::nullopt);
    EXPECT_EQ(results[0].file_uuid, std::nullopt);
    EXPECT_EQ(waits.size(), 9u);
    EXPECT_TRUE(results[1].success) << results[1].error.value_or("");
    EXPECT_EQ(server.stored_files().at(0).bytes, "bbbb");
}

// Each bad answer ends only its own artifact, with the message of its kind.
TEST_F(ChunkedUpload, EachFailureEndsOnlyItsArtifact)
{
    // Each case queues one bad reply for one endpoint on a fresh server, so only "first.apk" meets
    // it and "second.apk" must still be stored. Error texts keep their cause: the API's "CODE -
    // message", the status text with the raw body, or the JSON parser's position and reason.
    // Numbers above the 64-bit range and duplicate members are rejected as well.
    const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    const std::string complete_without_url =
        R"({"success": true, "version": [1, "1.2.3", 7, "1.2.3+7", "stable", false],
            "file": {"uuid": "u", "filename": "f", "size": 4, "checksum": {}}})";
    struct Case {
        std::string_view path;
        Reply reply;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {testing::kStandInInit, Reply::json(507, testing::api_error_body("QUOTA", "Storage full")),
         "Init failed: QUOTA - Storage full"},
        {testing::kStandInInit, Reply::text(502, html, "text/html"),
         "Init failed with status 502 Bad Gateway: " + html},
        // The whole chain is kept: the cause says what was wrong with the answer.
        {testing::kStandInInit, Reply::json(200, "garbage"),
         "Failed to parse init response: parse error at line 1, column 1: syntax error while "
         "parsing value - invalid literal; last read: 'g'"},
        {testing::kStandInInit,
         Reply::json(200, R"({"sessionId": "a", "sessionId": "b", "filename": "f", "fileSize": 4,
                              "chunkSize": 4, "totalChunks": 1, "expiresAt": "t"})"),
         "Failed to parse init response: duplicate member 'sessionId'"},
        {testing::kStandInInit,
         Reply::json(200, R"({"sessionId": "a", "filename": "f", "fileSize": 4,
                              "chunkSize": 18446744073709551616, "totalChunks": 1,
                              "expiresAt": "t"})"),
         "Failed to parse init response: member 'chunkSize' must be at most "
         "18446744073709551615, found 1.8446744073709552e+19"},
        {testing::kStandInInit, Reply::drop_connection(),
         "Failed to send init request: POST {url}/api/upload/init failed: Empty reply from "
         "server"},
        {testing::kStandInChunk, Reply::text(200, "OK"),
         "Failed to parse chunk response: parse error at line 1, column 1: syntax error while "
         "parsing value - invalid literal; last read: 'O'"},
        {testing::kStandInChunk, Reply::json(200, R"({"chunkIndex": 0})"),
         "Failed to parse chunk response: missing member 'uploadedChunks'"},
        {testing::kStandInChunk, Reply::json(500, R"({"error": "boom"})"),
         R"(Chunk upload failed with status 500 Internal Server Error: {"error": "boom"})"},
        {testing::kStandInChunk, Reply::json(413, testing::api_error_body("TOO_BIG", "No")),
         "Chunk upload failed: TOO_BIG - No"},
        {testing::kStandInComplete, Reply::json(200, complete_without_url),
         "Failed to parse complete response: missing member 'file.downloadUrl'"},
        {testing::kStandInComplete, Reply::json(200, R"({"success": true, "version": )"),
         "Failed to parse complete response: parse error at line 1, column 30: syntax error "
         "while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {testing::kStandInComplete, Reply::json(409, testing::api_error_body("DUP", "Exists")),
         "Complete failed: DUP - Exists"},
        // A body cut short is the HTTP client's own error ({url}: the server's address).
        {testing::kStandInComplete, Reply::truncated(201, R"({"success": tr)", 400),
         "Failed to read the response to POST {url}/api/upload/complete: transfer closed with "
         "386 bytes remaining to read"},
    };
    for (const Case& c : cases) {
        // A new server for each case keeps queued replies, session numbers and stored files from
        // carrying over. The client picks up the new address because `client()` reads `config`
        // each time.
        StowlineStandIn fresh;
        config.api_url = fresh.url();
        fresh.enqueue(c.path, c.reply);
        const std::vector<ServerUploadResult> results =
            upload({artifact("first.apk", "1111"), artifact("second.apk", "2222")});
        ASSERT_EQ(results.size(), 2u);
        EXPECT_FALSE(results[0].success) << c.expected;
        // "{url}" in an expected text stands for this server's address.
        EXPECT_EQ(results[0].error, replace_all(c.expected, "{url}", fresh.url()));
        EXPECT_TRUE(results[1].success) << c.expected << ": " << results[1].error.value_or("");
        ASSERT_EQ(fresh.stored_files().size(), 1u) << c.expected;
        EXPECT_EQ(fresh.stored_files()[0].bytes, "2222");
    }
}

TEST_F(ChunkedUpload, ComparesTheServersChecksumWithTheBytesSent)
{
    const UploadMapping mapping = artifact("app.apk", "abc");
    const std::string sha256_abc =
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    using Checksum = StowlineStandIn::Checksum;
    // A digest in upper case is accepted, so the comparison ignores case. A missing or null
    // checksum is also accepted.
    for (const Checksum checksum :
         {Checksum::correct, Checksum::upper_case, Checksum::absent, Checksum::null}) {
        server.set_checksum(checksum);
        EXPECT_TRUE(upload({mapping})[0].success) << static_cast<int>(checksum);
    }
    server.set_checksum(Checksum::wrong);
    const ServerUploadResult wrong = upload({mapping})[0];
    EXPECT_FALSE(wrong.success);
    // The server reports 64 zeros, and the message names both digests. The second is the SHA-256
    // of "abc".
    EXPECT_EQ(wrong.error, "Checksum mismatch: the server stored SHA-256 " + std::string(64, '0') +
                               " but the bytes sent have " + sha256_abc);
    EXPECT_EQ(wrong.download_url, std::nullopt);
}

TEST_F(ChunkedUpload, EmptyFilesSendNoChunkAndAZeroChunkSizeFailsTheArtifact)
{
    // An empty file completes without any chunk, even when the server asks for chunks of 0 bytes.
    EXPECT_TRUE(upload({artifact("empty.apk", "")})[0].success);
    EXPECT_EQ(server.stored_files().at(0).bytes, "");
    server.set_chunk_size(0);
    EXPECT_TRUE(upload({artifact("empty-too.apk", "")})[0].success);

    // A server that would complete the session anyway: nothing of the file reached it.
    server.enqueue(testing::kStandInComplete,
                   Reply::json(201, R"({"success": true, "version": {"id": 9, "version": "1.2.3",
                                        "build": 7, "versionString": "1.2.3+7",
                                        "channel": "stable", "isDraft": false},
                                        "file": {"uuid": "u", "filename": "f", "size": 4,
                                        "downloadUrl": "http://127.0.0.1/f", "checksum": {}}})"));
    // The number of complete requests is noted first, to show the queued complete reply is never
    // asked for. A 4-byte file with 0-byte chunks fails at init, and no chunk is sent.
    const std::size_t completes = server.requests(testing::kStandInComplete).size();
    const ServerUploadResult result = upload({artifact("app.apk", "data")})[0];
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error,
              "Init failed: the server asked for chunks of 0 bytes for a file of 4 bytes");
    EXPECT_EQ(result.download_url, std::nullopt);
    EXPECT_TRUE(server.requests(testing::kStandInChunk).empty());
    EXPECT_EQ(server.requests(testing::kStandInComplete).size(), completes);
}

TEST_F(ChunkedUpload, MissingFilesAndSilentServersFailTheirArtifact)
{
    const std::string missing = (dir.path() / "build/missing.apk").string();
    // The first chunk request never gets an answer. With a 300 ms request timeout, "slow.apk"
    // fails with the client's send error, while "ok.apk" after it still succeeds.
    server.enqueue(testing::kStandInChunk, Reply::hang());
    StowlineClient made = client();
    made.set_request_timeout(std::chrono::milliseconds(300));
    const std::vector<ServerUploadResult> results = upload_artifacts_to_server(
        made, {{missing, "m.apk"}, artifact("slow.apk", "zz"), artifact("ok.apk", "ok")},
        Version{1, 0, 0, 1}, std::nullopt, std::nullopt, options);
    ASSERT_EQ(results.size(), 3u);
    // The cause stays with the message: why the file could not be opened.
    EXPECT_EQ(results[0].error, "Failed to open file: " + missing + ": No such file or directory");
    EXPECT_EQ(results[0].architecture, "universal");
    EXPECT_EQ(results[0].remote_filename, "m.apk");
    EXPECT_TRUE(results[1].error.value_or("").starts_with("Failed to send chunk: POST " +
                                                          server.url() + "/api/upload/chunk "))
        << results[1].error.value_or("");
    EXPECT_TRUE(results[2].success) << results[2].error.value_or("");
    server.server().stop();
}

TEST_F(ChunkedUpload, APipeOrADeviceFailsItsArtifactWithoutBlocking)
{
    const std::filesystem::path fifo = dir.path() / "pipe.apk";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Neither the FIFO, which has no writer, nor "/dev/zero", which never ends, is read. Both are
    // rejected by file type, and only "ok.apk" reaches the server.
    const std::vector<ServerUploadResult> results =
        upload({{fifo.string(), "pipe.apk"}, {"/dev/zero", "zero.apk"}, artifact("ok.apk", "ok")});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].error, "Failed to open file: " + fifo.string() +
                                    ": Not a regular file: a named pipe (FIFO)");
    EXPECT_EQ(results[1].error,
              "Failed to open file: /dev/zero: Not a regular file: a character device");
    EXPECT_TRUE(results[2].success) << results[2].error.value_or("");
    EXPECT_EQ(server.stored_files().size(), 1u);
}

TEST_F(ChunkedUpload, AFileThatShrinksWhileSentFailsWithTheReadError)
{
    server.set_chunk_size(4);
    const UploadMapping mapping = artifact("app.apk", "0123456789");
    // The progress display is made once the session is open, just before the first read.
    options.progress = [&](std::uint64_t) -> std::unique_ptr<TransferProgress> {
        std::filesystem::resize_file(mapping.local_path, 6);
        return nullptr;
    };
    const std::vector<ServerUploadResult> results = upload({mapping});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error,
              "Unexpected end of file: the file became shorter while it was being uploaded");
    EXPECT_TRUE(server.requests(testing::kStandInComplete).empty());

    // A following artifact uploads normally, so the failure leaves nothing behind in the client.
    options.progress = {};
    EXPECT_TRUE(upload({artifact("next.apk", "next")})[0].success);
}

// Calls `action` once the first chunk has been sent.
class AfterFirstChunk : public TransferProgress {
public:
    // Used as the progress display: the upload calls `set_position` as bytes are sent.
    explicit AfterFirstChunk(std::function<void()> action) : m_action(std::move(action)) {}
    void set_position(std::uint64_t) override
    {
        if (m_action) {
            // `std::exchange` clears `m_action` before calling it, so the action runs on the first
            // position update only, even if it triggers another update.
            std::exchange(m_action, nullptr)();
        }
    }
    void finish(bool) override {}

private:
    std::function<void()> m_action;
};

TEST_F(ChunkedUpload, AFileThatGrowsOrChangesWhileSentEndsInAMismatchAndIsNotAttached)
{
    // 512 KiB in 64 KiB chunks is eight chunks. After the first one, the file is rewritten either
    // longer, or the same size with other bytes.
    server.set_chunk_size(64 * 1024);
    const std::string original = testing::random_bytes(512 * 1024, 1);
    const std::string cases[] = {original + "appended", testing::random_bytes(original.size(), 2)};
    for (const std::string& changed : cases) {
        const UploadMapping mapping = artifact("app.apk", original);
        // Written long ago, so that the change shows even where clocks are coarse.
        std::filesystem::last_write_time(
            mapping.local_path,
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        options.progress = [&](std::uint64_t) {
            // Writes to the same path as `mapping`, replacing the file while it is being sent.
            return std::make_unique<AfterFirstChunk>([&] { dir.write("build/app.apk", changed); });
        };
        const std::size_t completes = server.requests(testing::kStandInComplete).size();
        const ServerUploadResult result = upload({mapping})[0];
        // Both changes are caught before complete is called, so the changed file is never attached
        // to a version.
        EXPECT_EQ(result.error, "Checksum mismatch: the file changed while it was being uploaded");
        EXPECT_EQ(server.requests(testing::kStandInComplete).size(), completes);
    }
    options.progress = {};
    // The file left unchanged uploads normally with the same settings.
    EXPECT_TRUE(upload({artifact("app.apk", original)})[0].success);
}

TEST_F(ChunkedUpload, VerboseLinesFollowTheExchangeWithoutTheKey)
{
    server.set_chunk_size(3);
    const UploadMapping mapping = artifact("app.apk", "abcd");
    // A password in the URL is a secret as well.
    config.api_url = "http://user:url-password@" + server.url().substr(7);
    StowlineClient made = client(true);
    const std::string err = testing::captured_stderr([&] {
        // `upload_artifact` takes the remote name, platform and architecture directly instead of
        // guessing them from the file name.
        upload_artifact(made, {mapping.local_path, "r.apk", "android", "universal"},
                        Version{1, 0, 0, std::nullopt}, std::nullopt, std::nullopt, options);
    });
    EXPECT_EQ(err.find(kApiKey), std::string::npos);
    EXPECT_EQ(err.find("url-password"), std::string::npos);
    // Verbose lines show the address with its credentials replaced by "***".
    const std::string url = "http://***@" + server.url().substr(7);
    const std::vector<std::string> expected_lines = {
        "[verbose] Uploading r.apk (4 bytes)\n",
        "[verbose] POST " + url +
            "/api/upload/init with body: {\n"
            "  \"architecture\": \"universal\",\n  \"bundle_id\": \"com.example.app\",\n"
            "  \"chunk_size\": 1048576,\n  \"file_size\": 4,\n  \"filename\": \"r.apk\",\n"
            "  \"platform\": \"android\",\n  \"version\": \"1.0.0\"\n}\n",
        "[verbose] Response status: 200 OK\n[verbose] Response body: {\"chunkSize\":3,",
        "[verbose] Session created: session-1\n[verbose] Total chunks: 2\n",
        "[verbose] Uploading chunk 0 (3 bytes)\n[verbose] Chunk response status: 200 OK\n"
        "[verbose] Chunk response body: {\"chunkIndex\":0,",
        "[verbose] Uploading chunk 1 (1 bytes)\n",
        "[verbose] POST " + url + "/api/upload/complete with body: {\n",
        "[verbose] Response status: 201 Created\n",
    };
    // Each expected text is searched for after the end of the one before it, so the texts must
    // appear in this order, though other lines may lie between them.
    std::size_t at = 0;
    for (const std::string& line : expected_lines) {
        const std::size_t found = err.find(line, at);
        // Responses are matched only up to their first member, since the server adds other members
        // after it.
        ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << line << "\n"
                                            << err;
        at = found + line.size();
    }
}

}  // namespace
}  // namespace trovela
