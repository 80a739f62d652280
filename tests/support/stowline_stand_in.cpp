// The release-server stand-in of the tests.
#include "support/stowline_stand_in.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace trovela::testing {

namespace {

using nlohmann::json;

// Hashes with OpenSSL's one-shot EVP_Digest into a buffer sized for the largest digest; only the
// first `length` bytes are used (32 for SHA-256), giving 64 lowercase hex characters.
std::string sha256_of(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kHex[] = "0123456789abcdef";
        // High nibble first, so the byte 0xA7 becomes "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

// A reply carrying the release server's error body with the given HTTP status.
Reply refusal(int status, std::string_view code, std::string_view message)
{
    return Reply::json(status, api_error_body(code, message));
}

}  // namespace

std::string api_error_body(std::string_view code, std::string_view message)
{
    return json{{"error", {{"code", code}, {"message", message}}}}.dump();
}

StowlineStandIn::StowlineStandIn()
{
    m_server.on("POST", std::string(kStandInInit),
                [this](const RecordedRequest& request) { return init(request); });
    m_server.on("POST", std::string(kStandInChunk),
                [this](const RecordedRequest& request) { return chunk(request); });
    m_server.on("POST", std::string(kStandInComplete),
                [this](const RecordedRequest& request) { return complete(request); });
    // A GET to "/api/check/.../latest" gets the reply set by set_latest; before set_latest, and
    // for every other unrouted request, the answer is 404 NOT_FOUND.
    m_server.on_unmatched([this](const RecordedRequest& request) {
        const std::lock_guard lock(m_mutex);
        if (request.method == "GET" && request.path.starts_with("/api/check/") &&
            request.path.ends_with("/latest") && m_latest) {
            // The lambda's deduced return type is Reply, so each check gets its own copy of the
            // stored reply.
            return *m_latest;
        }
        return refusal(404, "NOT_FOUND", "No releases found for this app");
    });
}

void StowlineStandIn::enqueue(std::string_view path, Reply reply)
{
    // The method is chosen from the path: check paths are GET and all others POST, matching how
    // the routes are registered.
    m_server.enqueue(path.starts_with("/api/check/") ? "GET" : "POST", std::string(path),
                     std::move(reply));
}

void StowlineStandIn::rate_limit_chunks(int count)
{
    // These are queued replies, so they go to the next chunk requests whatever their session or
    // index, and the chunk handler never sees them.
    for (int i = 0; i < count; ++i) {
        enqueue(kStandInChunk, refusal(429, "RATE_LIMITED", "Too many requests"));
    }
}

void StowlineStandIn::rate_limit_chunk(std::size_t index, int times)
{
    const std::lock_guard lock(m_mutex);
    // Replaces any earlier count for the same index; chunk() consumes it one refusal at a time.
    m_rate_limited_chunks[index] = times;
}

void StowlineStandIn::set_chunk_size(std::uint64_t chunk_size)
{
    const std::lock_guard lock(m_mutex);
    m_chunk_size = chunk_size;
}

void StowlineStandIn::set_checksum(Checksum checksum)
{
    const std::lock_guard lock(m_mutex);
    m_checksum = checksum;
}

void StowlineStandIn::set_latest(Reply reply)
{
    const std::lock_guard lock(m_mutex);
    m_latest = std::move(reply);
}

std::vector<RecordedRequest> StowlineStandIn::requests(std::string_view path) const
{
    std::vector<RecordedRequest> all = m_server.requests();
    // Keeps only requests whose path equals `path` exactly.
    std::erase_if(all, [&](const RecordedRequest& request) { return request.path != path; });
    return all;
}

std::vector<StoredFile> StowlineStandIn::stored_files() const
{
    const std::lock_guard lock(m_mutex);
    return m_stored;
}

std::string StowlineStandIn::download_url_of(std::string_view uuid) const
{
    return m_server.url("/files/") + std::string(uuid);
}

void StowlineStandIn::hang_inits_after(std::optional<std::size_t> count)
{
    const std::lock_guard lock(m_mutex);
    // A count of 0 makes the very next init hang.
    m_inits_answered_before_hang = count;
}

Reply StowlineStandIn::init(const RecordedRequest& request)
{
    // Parsing without exceptions turns a malformed body into a discarded value, which fails
    // is_object and is refused with 400. Refused inits do not use up the hang count.
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("filename") || !body.contains("file_size") ||
        !body.contains("chunk_size")) {
        return refusal(400, "BAD_REQUEST", "init needs filename, file_size and chunk_size");
    }
    const std::lock_guard lock(m_mutex);
    if (m_inits_answered_before_hang && *m_inits_answered_before_hang == 0) {
        return Reply::hang();
    }
    // Each answered init lowers the count: with 2, two inits are answered and the third hangs.
    if (m_inits_answered_before_hang) {
        --*m_inits_answered_before_hang;
    }
    Session session;
    session.file.filename = body["filename"].get<std::string>();
    session.file.init_body = request.body;
    session.file_size = body["file_size"].get<std::uint64_t>();
    // A chunk size set by set_chunk_size replaces the one the client asked for.
    session.chunk_size = m_chunk_size.value_or(body["chunk_size"].get<std::uint64_t>());
    const std::string id = "session-" + std::to_string(m_next_id++);
    // Ceiling division: file size 10 with chunk size 4 gives 3 chunks. A zero chunk size gives 0
    // chunks instead of dividing by zero.
    const std::uint64_t total =
        session.chunk_size == 0 ? 0
                                : (session.file_size + session.chunk_size - 1) / session.chunk_size;
    const json reply = {{"sessionId", id},
                        {"filename", session.file.filename},
                        {"fileSize", session.file_size},
                        {"chunkSize", session.chunk_size},
                        {"totalChunks", total},
                        {"expiresAt", "2030-01-01T00:00:00Z"}};
    m_sessions[id] = std::move(session);
    return Reply::json(200, reply.dump());
}

Reply StowlineStandIn::chunk(const RecordedRequest& request)
{
    const RecordedPart* id = request.part("session_id");
    const RecordedPart* index = request.part("chunk_index");
    const RecordedPart* bytes = request.part("chunk");
    if (id == nullptr || index == nullptr || bytes == nullptr) {
        return refusal(400, "BAD_REQUEST", "chunk needs session_id, chunk_index and chunk");
    }
    const std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(id->content);
    if (found == m_sessions.end()) {
        return refusal(404, "NO_SESSION", "Unknown session");
    }
    StoredFile& file = found->second.file;
    // The index must be the decimal count of chunks already stored. After chunks 0 and 1, only "2"
    // is accepted, and resending "1" gets OUT_OF_ORDER.
    if (index->content != std::to_string(file.chunks.size())) {
        return refusal(400, "OUT_OF_ORDER", "Expected chunk " + std::to_string(file.chunks.size()));
    }
    // operator[] inserts 0 for an index never rate limited, which falls through. The count is
    // keyed by index alone, so it applies to that index in every session. A refused chunk is not
    // stored, so the client must resend the same index.
    if (int& left = m_rate_limited_chunks[file.chunks.size()]; left > 0) {
        --left;
        return refusal(429, "RATE_LIMITED", "Too many requests");
    }
    file.bytes += bytes->content;
    file.chunks.push_back(bytes->content.size());
    const std::uint64_t chunk_size = found->second.chunk_size;
    const std::uint64_t total =
        chunk_size == 0 ? 0 : (found->second.file_size + chunk_size - 1) / chunk_size;
    // With 3 chunks in total and 2 uploaded, progress is about 66.7. isComplete needs an exact
    // match, and a zero total reports 100.
    const json reply = {{"chunkIndex", file.chunks.size() - 1},
                        {"uploadedChunks", file.chunks.size()},
                        {"totalChunks", total},
                        {"progress", total == 0 ? 100.0 : 100.0 * file.chunks.size() / total},
                        {"isComplete", file.chunks.size() == total}};
    return Reply::json(200, reply.dump());
}

Reply StowlineStandIn::complete(const RecordedRequest& request)
{
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("session_id")) {
        return refusal(400, "BAD_REQUEST", "complete needs session_id");
    }
    const std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(body["session_id"].get<std::string>());
    if (found == m_sessions.end()) {
        return refusal(404, "NO_SESSION", "Unknown session");
    }
    // The session is erased before the size check, so after a mismatch a repeated complete gets
    // NO_SESSION.
    StoredFile file = std::move(found->second.file);
    const std::uint64_t expected_size = found->second.file_size;
    m_sessions.erase(found);
    if (file.bytes.size() != expected_size) {
        return refusal(400, "SIZE_MISMATCH", "The chunks do not add up to the file size");
    }
    file.complete_body = request.body;

    // The file uuid and the version id share one counter value N: "file-N" and 1000 + N.
    const int id = m_next_id++;
    const std::string uuid = "file-" + std::to_string(id);
    std::string sha256 = sha256_of(file.bytes);
    // md5 is always null; the sha256 key depends on m_checksum: lowercase hex, upper case hex, 64
    // zeros, no key at all, or JSON null.
    json checksum = {{"md5", nullptr}};
    switch (m_checksum) {
        case Checksum::correct:
            checksum["sha256"] = sha256;
            break;
        case Checksum::upper_case:
            std::transform(sha256.begin(), sha256.end(), sha256.begin(),
                           [](char c) { return static_cast<char>(std::toupper(c)); });
            checksum["sha256"] = sha256;
            break;
        case Checksum::wrong:
            checksum["sha256"] = std::string(64, '0');
            break;
        case Checksum::absent:
            break;
        case Checksum::null:
            checksum["sha256"] = nullptr;
            break;
    }
    // Missing fields of the complete body take defaults; version "1.2.0" with build 7 gives the
    // versionString "1.2.0+7".
    const std::string version = body.value("version", "0.0.0");
    const std::uint64_t build = body.value("build_number", std::uint64_t{0});
    const json reply = {{"success", true},
                        {"version",
                         {{"id", 1000 + id},
                          {"version", version},
                          {"build", build},
                          {"versionString", version + "+" + std::to_string(build)},
                          {"channel", body.value("channel", "")},
                          {"isDraft", body.value("is_draft", false)}}},
                        {"file",
                         {{"uuid", uuid},
                          {"filename", file.filename},
                          {"size", file.bytes.size()},
                          {"platform", body.value("platform", "")},
                          {"architecture", body.value("architecture", "")},
                          {"checksum", checksum},
                          {"downloadUrl", download_url_of(uuid)}}}};
    // Only files whose chunks add up to the announced size are recorded.
    m_stored.push_back(std::move(file));
    return Reply::json(201, reply.dump());
}

}  // namespace trovela::testing
