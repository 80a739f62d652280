// The conversation with the release server: one HTTP client per command, the headers every
// request carries, the endpoint URLs, the verbose response lines, and the message made of a
// refused response.
//
// The API key goes out in the "X-API-Key" header and nowhere else: every text this client
// produces or prints (errors, verbose lines, failure messages) has it replaced by "***".
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "core/net/http_client.hpp"

namespace trovela {

// The total time one request to the release server may take: connecting, sending, receiving.
inline constexpr std::chrono::milliseconds kStowlineRequestTimeout = std::chrono::seconds(300);

// The largest reply body read from the release server. Its replies are JSON records of a few
// hundred bytes (release notes make the latest-version reply the longest); a proxy's error
// page is larger but still far below this. A longer body fails the request.
inline constexpr std::size_t kStowlineMaxReplySize = std::size_t{4} << 20;

inline constexpr std::string_view kInitPath = "/api/upload/init";
inline constexpr std::string_view kChunkPath = "/api/upload/chunk";
inline constexpr std::string_view kCompletePath = "/api/upload/complete";

// The application's id on the server: the project's `bundle_id`, else its `name`.
std::string stowline_bundle_id(const ProjectConfig& project);

class StowlineClient {
public:
    // Which verbose lines a response gets: "[verbose] Response status/body: ..." or, for the
    // chunk request, "[verbose] Chunk response status/body: ...".
    enum class ResponseLog { standard, chunk };

    // Throws Error "Stowline API key is not configured. ..." when the key is empty (before
    // anything else is set up), and "Failed to create HTTP client" over the cause when the
    // transport cannot be made. `verbose` starts false.
    StowlineClient(StowlineConfig config, std::string bundle_id);
    // The same over `transport` (tests and benchmarks use their own).
    StowlineClient(StowlineConfig config, std::string bundle_id,
                   std::unique_ptr<http::HttpTransport> transport);

    [[nodiscard]] const StowlineConfig& config() const { return m_config; }
    [[nodiscard]] const std::string& bundle_id() const { return m_bundle_id; }

    [[nodiscard]] bool verbose() const { return m_verbose; }
    void set_verbose(bool verbose) { m_verbose = verbose; }

    // Tests shorten the request timeout to see a silent server fail quickly.
    void set_request_timeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // `api_url` without its trailing "/" characters.
    [[nodiscard]] std::string base_url() const;
    // The base URL followed by `path` ("/api/upload/init").
    [[nodiscard]] std::string endpoint_url(std::string_view path) const;
    // "{base}/api/check/{bundle id}/latest?channel={channel}", with the bundle id and the
    // channel percent-encoded so that neither can change the URL's structure.
    [[nodiscard]] std::string latest_version_url(std::string_view channel) const;

    // Send one request with the client's headers and return the response whatever its
    // status, after logging it when verbose. A failure before the response arrived throws
    // Error `context` over the HTTP client's error; a failure while its body was read throws
    // the HTTP client's error alone.
    http::Response post_json(const std::string& url, std::string json, const std::string& context);
    http::Response post_form(const std::string& url, http::MultipartForm form,
                             const std::string& context, ResponseLog log = ResponseLog::standard);
    http::Response get(const std::string& url, const std::string& context);

    // The message of a refused response: "PREFIX: CODE - MESSAGE" when the body is the
    // server's error record, else "PREFIX with status 502 Bad Gateway: BODY".
    [[nodiscard]] std::string describe_failure(std::string_view prefix,
                                               const http::Response& response) const;

    // `text` with the API key hidden, for anything shown to people.
    [[nodiscard]] std::string hide_secrets(std::string_view text) const;
    // `url` as verbose lines show it: a password in it ("https://user:pass@host") hidden too.
    [[nodiscard]] std::string shown_url(std::string_view url) const;

private:
    http::Response send(http::Request request, const std::string& context, ResponseLog log);

    StowlineConfig m_config;
    std::string m_bundle_id;
    std::unique_ptr<http::HttpTransport> m_transport;
    std::chrono::milliseconds m_timeout = kStowlineRequestTimeout;
    bool m_verbose = false;
};

}  // namespace trovela
