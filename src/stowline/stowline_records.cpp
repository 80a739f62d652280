// Reading the release server's replies with the strict JSON reader.
#include "stowline/stowline_records.hpp"

#include <limits>
#include <vector>

#include "core/json/strict_json.hpp"

namespace trovela {

namespace {

// Upper bound handed to the reader for 32-bit fields, so the cast in required_u32 never has to
// narrow a larger value.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The member order of each record's positional form.
const std::vector<std::string_view> kInitOrder = {"sessionId", "filename",    "fileSize",
                                                  "chunkSize", "totalChunks", "expiresAt"};
// A positional reply assigns its array elements to the members in list order, so reordering a list
// changes which value lands in which field.
const std::vector<std::string_view> kChunkOrder = {"chunkIndex", "uploadedChunks", "totalChunks",
                                                   "progress", "isComplete"};
const std::vector<std::string_view> kCompleteOrder = {"success", "version", "file"};
// Nested records get their own order lists, so the `version` and `file` members of a completion
// reply may each be an object or an array.
const std::vector<std::string_view> kVersionInfoOrder = {
    "id", "version", "build", "versionString", "channel", "isDraft"};
const std::vector<std::string_view> kFileInfoOrder = {
    "uuid", "filename", "size", "platform", "architecture", "checksum", "downloadUrl"};
// Gives the checksum object its own order, so it too may arrive as an object or an array.
const std::vector<std::string_view> kChecksumOrder = {"md5", "sha256"};
const std::vector<std::string_view> kLatestOrder = {
    "version", "build", "versionString", "channel", "releaseNotes", "releaseDate", "isRequired"};
// The error body's top level has one member; its detail record has three, of which only `code` and
// `message` are read.
const std::vector<std::string_view> kApiErrorOrder = {"error"};
const std::vector<std::string_view> kApiErrorDetailOrder = {"code", "message", "details"};

// Reads `key` as an unsigned number no larger than kU32Max, so the static_cast keeps the value
// exactly.
std::uint32_t required_u32(const JsonRecord& record, std::string_view key)
{
    return static_cast<std::uint32_t>(record.required_unsigned(key, kU32Max));
}

// Unlike `build`, `id` is read without the 32-bit bound and fills a 64-bit field.
VersionInfo read_version_info(const JsonRecord& record)
{
    VersionInfo info;
    info.id = record.required_unsigned("id");
    info.version = record.required_string("version");
    info.build = required_u32(record, "build");
    info.version_string = record.required_string("versionString");
    info.channel = record.required_string("channel");
    info.is_draft = record.required_bool("isDraft");
    return info;
}

// Each checksum is absent or null when the server gives none. A checksum object with neither
// member still reads, leaving both empty.
ChecksumInfo read_checksum(const JsonRecord& record)
{
    return ChecksumInfo{record.optional_string("md5"), record.optional_string("sha256")};
}

// Reads a file record from a completion reply. The `checksum` member itself is required even
// though both of its hashes are optional.
FileInfo read_file_info(const JsonRecord& record)
{
    FileInfo info;
    info.uuid = record.required_string("uuid");
    info.filename = record.required_string("filename");
    info.size = record.required_unsigned("size");
    info.platform = record.optional_string("platform");
    info.architecture = record.optional_string("architecture");
    info.checksum = read_checksum(record.required_record("checksum", kChecksumOrder));
    info.download_url = record.required_string("downloadUrl");
    return info;
}

}  // namespace

// Every top-level parser follows the same steps. It parses the whole text strictly, wraps it in a
// record with that reply's member order, then reads each member by name.
InitResponse parse_init_response(std::string_view text)
{
    const nlohmann::json value = parse_strict_json(text);
    // The order list lets a positional array stand in for the object; the reader's errors name the
    // member that failed.
    const JsonRecord record(value, {}, kInitOrder);
    InitResponse response;
    response.session_id = record.required_string("sessionId");
    response.filename = record.required_string("filename");
    response.file_size = record.required_unsigned("fileSize");
    response.chunk_size = record.required_unsigned("chunkSize");
    // Sizes are full 64-bit values, but the chunk count must fit 32 bits.
    response.total_chunks = required_u32(record, "totalChunks");
    response.expires_at = record.required_string("expiresAt");
    return response;
}

ChunkResponse parse_chunk_response(std::string_view text)
{
    const nlohmann::json value = parse_strict_json(text);
    const JsonRecord record(value, {}, kChunkOrder);
    ChunkResponse response;
    response.chunk_index = required_u32(record, "chunkIndex");
    response.uploaded_chunks = required_u32(record, "uploadedChunks");
    response.total_chunks = required_u32(record, "totalChunks");
    // The progress value is taken as any JSON number, with no range check here.
    response.progress = record.required_number("progress");
    response.is_complete = record.required_bool("isComplete");
    return response;
}

CompleteResponse parse_complete_response(std::string_view text)
{
    const nlohmann::json value = parse_strict_json(text);
    const JsonRecord record(value, {}, kCompleteOrder);
    CompleteResponse response;
    // `success` is only read here; what a false value means is left to the caller.
    response.success = record.required_bool("success");
    // Both nested records are required, and the first one that fails to read stops the whole parse
    // with its error.
    response.version = read_version_info(record.required_record("version", kVersionInfoOrder));
    response.file = read_file_info(record.required_record("file", kFileInfoOrder));
    return response;
}

LatestVersionResponse parse_latest_version_response(std::string_view text)
{
    const nlohmann::json value = parse_strict_json(text);
    const JsonRecord record(value, {}, kLatestOrder);
    LatestVersionResponse response;
    response.version = record.required_string("version");
    response.build = required_u32(record, "build");
    response.version_string = record.required_string("versionString");
    response.channel = record.required_string("channel");
    // These three may be absent or null and then stay empty.
    response.release_notes = record.optional_string("releaseNotes");
    response.release_date = record.optional_string("releaseDate");
    response.is_required = record.optional_bool("isRequired");
    return response;
}

ApiError parse_api_error(std::string_view text)
{
    const nlohmann::json value = parse_strict_json(text);
    const JsonRecord record(value, {}, kApiErrorOrder);
    // The `error` member must be a record in its own right, in object or positional form.
    const JsonRecord detail = record.required_record("error", kApiErrorDetailOrder);
    // `details` may hold any value and is not used.
    return ApiError{detail.required_string("code"), detail.required_string("message")};
}

}  // namespace trovela
