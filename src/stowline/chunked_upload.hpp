// Sending artifacts to the release server: per artifact an init request that opens a
// session, the file in chunks of the size the server asks for, and a complete request that
// attaches the file to a release version.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "delivery/transfer_progress.hpp"
#include "delivery/upload_mapping.hpp"
#include "delivery/upload_result.hpp"
#include "stowline/stowline_client.hpp"
#include "version/version.hpp"

namespace trovela {

// How long a chunk answered with 429 Too Many Requests waits before it is sent again, and
// how many times a chunk is sent at most.
inline constexpr std::chrono::seconds kRateLimitWait{10};
inline constexpr unsigned kMaxChunkAttempts = 10;

struct ChunkedUploadOptions {
    // Waits out the rate limit; tests pass one that only records the wait.
    std::function<void(std::chrono::seconds)> sleep = default_sleep;
    ProgressFactory progress = terminal_progress();
    // Hears each artifact's result as soon as that artifact is done; may be empty.
    std::function<void(const ServerUploadResult&)> file_done;

    static void default_sleep(std::chrono::seconds duration);
};

// What the server made of one uploaded file.
struct UploadedFile {
    std::string download_url;      // file.downloadUrl
    std::uint64_t version_id = 0;  // version.id
    std::string file_uuid;         // file.uuid
};

// The server-side description of one artifact.
struct ArtifactUpload {
    std::string local_path;
    std::string remote_name;
    std::string platform;
    std::string architecture;
};

// Uploads one file: init, chunks (a 429 answer is waited out and the chunk sent again, up
// to `kMaxChunkAttempts` times), complete. The chunks are read from the file straight into
// the sender's buffer; the file's SHA-256, computed beside the sending, is compared with the
// server's `checksum.sha256` when the complete answer carries one (a file changed meanwhile
// then fails the comparison). `channel` overrides the configured channel;
// `changelog` absent sends "". Throws Error whose top message says what failed.
UploadedFile upload_artifact(StowlineClient& client, const ArtifactUpload& artifact,
                             const Version& version, const std::optional<std::string>& channel,
                             const std::optional<std::string>& changelog,
                             const ChunkedUploadOptions& options = {});

// Uploads each mapping in order and returns one result per mapping, in mapping order; a
// failed artifact gets a failed result carrying its whole error chain (`result_error_text`),
// and the next one is still tried. Never throws for a single artifact.
std::vector<ServerUploadResult> upload_artifacts_to_server(
    StowlineClient& client, const std::vector<UploadMapping>& mappings, const Version& version,
    const std::optional<std::string>& channel, const std::optional<std::string>& changelog,
    const ChunkedUploadOptions& options = {});

}  // namespace trovela
