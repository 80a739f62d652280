// A loopback stand-in for the release server, for the tests.
//
// By default it behaves like a well-mannered server: init opens a session (answering with
// the chunk size the client asked for, or the one a test sets), chunks are appended in order
// to the session's file, complete stores the file and answers with its SHA-256. Tests script
// anything else per endpoint and per call through the queue of the underlying test server
// (queued replies are served first, and a chunk answered from the queue is not stored), and
// read back every request and every reassembled file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_test_server.hpp"

namespace trovela::testing {

inline constexpr std::string_view kStandInInit = "/api/upload/init";
inline constexpr std::string_view kStandInChunk = "/api/upload/chunk";
inline constexpr std::string_view kStandInComplete = "/api/upload/complete";

// A file the stand-in received completely.
struct StoredFile {
    std::string filename;             // from the init request
    std::string bytes;                // the chunks, joined in order
    std::vector<std::size_t> chunks;  // the size of each chunk
    std::string init_body;            // the raw JSON bodies, as sent
    std::string complete_body;
};

class StowlineStandIn {
public:
    // How the complete answer reports the file's SHA-256.
    enum class Checksum { correct, upper_case, wrong, absent, null };

    StowlineStandIn();
    // Stops the server first: its worker threads answer from the members below, which must
    // outlive every request still being served.
    ~StowlineStandIn() { m_server.stop(); }
    StowlineStandIn(const StowlineStandIn&) = delete;
    StowlineStandIn& operator=(const StowlineStandIn&) = delete;

    // The base URL to configure as `api_url`.
    [[nodiscard]] std::string url() const { return m_server.url(); }
    [[nodiscard]] HttpTestServer& server() { return m_server; }

    // Queues `reply` for the next request to `path` ("/api/upload/chunk" and so on).
    void enqueue(std::string_view path, Reply reply);
    // The next `count` chunk requests are answered 429 Too Many Requests.
    void rate_limit_chunks(int count);
    // Chunk `index` (of any session) is answered 429 the next `times` times it arrives.
    void rate_limit_chunk(std::size_t index, int times);
    // The chunk size answered at init instead of the one the client asked for.
    void set_chunk_size(std::uint64_t chunk_size);
    void set_checksum(Checksum checksum);
    // After `count` more init requests answered as usual, every further one hangs until the
    // server stops (a release stuck half-way); nothing: answered as usual again.
    void hang_inits_after(std::optional<std::size_t> count);
    // The answer to GET "/api/check/{bundle_id}/latest" (any bundle id and channel).
    void set_latest(Reply reply);

    // Every request received, in order; `path` filters by path.
    [[nodiscard]] std::vector<RecordedRequest> requests() const { return m_server.requests(); }
    [[nodiscard]] std::vector<RecordedRequest> requests(std::string_view path) const;
    [[nodiscard]] std::vector<StoredFile> stored_files() const;

    // The answer the stand-in gives for a stored file: "{url}/files/{uuid}".
    [[nodiscard]] std::string download_url_of(std::string_view uuid) const;

private:
    struct Session {
        StoredFile file;
        std::uint64_t file_size = 0;
        std::uint64_t chunk_size = 0;
    };

    Reply init(const RecordedRequest& request);
    Reply chunk(const RecordedRequest& request);
    Reply complete(const RecordedRequest& request);

    HttpTestServer m_server;
    mutable std::mutex m_mutex;
    std::optional<std::uint64_t> m_chunk_size;
    Checksum m_checksum = Checksum::correct;
    std::optional<Reply> m_latest;
    std::map<std::size_t, int> m_rate_limited_chunks;
    std::optional<std::size_t> m_inits_answered_before_hang;
    std::map<std::string, Session> m_sessions;
    std::vector<StoredFile> m_stored;
    int m_next_id = 1;
};

// The error body of the release server.
std::string api_error_body(std::string_view code, std::string_view message);

}  // namespace trovela::testing
