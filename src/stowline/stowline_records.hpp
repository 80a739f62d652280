// The release server's replies, read strictly: required members present, optional ones
// absent or null, no member given twice, numbers of the stated width and sign. Each record
// is also accepted in positional form, as an array of its values in the order declared here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovela {

struct InitResponse {
    std::string session_id;  // sessionId
    std::string filename;
    std::uint64_t file_size = 0;   // fileSize
    std::uint64_t chunk_size = 0;  // chunkSize
    std::uint32_t total_chunks = 0;
    std::string expires_at;  // expiresAt
};

struct ChunkResponse {
    std::uint32_t chunk_index = 0;
    std::uint32_t uploaded_chunks = 0;
    std::uint32_t total_chunks = 0;
    double progress = 0;
    bool is_complete = false;
};

struct VersionInfo {
    std::uint64_t id = 0;
    std::string version;
    std::uint32_t build = 0;
    std::string version_string;  // versionString
    std::string channel;
    bool is_draft = false;
};

struct ChecksumInfo {
    std::optional<std::string> md5;
    std::optional<std::string> sha256;
};

struct FileInfo {
    std::string uuid;
    std::string filename;
    std::uint64_t size = 0;
    std::optional<std::string> platform;
    std::optional<std::string> architecture;
    ChecksumInfo checksum;
    std::string download_url;  // downloadUrl
};

struct CompleteResponse {
    bool success = false;
    VersionInfo version;
    FileInfo file;
};

struct LatestVersionResponse {
    std::string version;  // X.Y.Z
    std::uint32_t build = 0;
    std::string version_string;
    std::string channel;
    std::optional<std::string> release_notes;
    std::optional<std::string> release_date;
    std::optional<bool> is_required;
};

// The server's error body: {"error": {"code": ..., "message": ..., "details": ...}}.
struct ApiError {
    std::string code;
    std::string message;
};

// Each reads `text`, which must hold exactly one JSON value fitting the record, and throws
// Error with the reader's description (naming the offending member) otherwise.
InitResponse parse_init_response(std::string_view text);
ChunkResponse parse_chunk_response(std::string_view text);
CompleteResponse parse_complete_response(std::string_view text);
LatestVersionResponse parse_latest_version_response(std::string_view text);
ApiError parse_api_error(std::string_view text);

}  // namespace trovela
