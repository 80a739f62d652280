// An HTTP(S) client for the release server and the webhooks: GET, POST of a JSON body and of
// a multipart form, custom headers, timeouts, and the body decoded as text.
//
// `HttpTransport` is the seam a test can fake; `CurlTransport` is the real one, on libcurl.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.hpp"

namespace trovela::http {

// The total time a request may take unless its caller says otherwise, and the time allowed
// for connecting (name resolution, TCP and TLS handshakes).
inline constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(300);
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout = std::chrono::seconds(30);

// The largest response body a request accepts unless its caller says otherwise. The replies
// this program reads are small JSON documents; the limit keeps a faulty or hostile server
// from filling the memory with an endless body.
inline constexpr std::size_t kDefaultMaxBodySize = std::size_t{4} << 20;

struct Header {
    std::string name;
    std::string value;

    friend bool operator==(const Header&, const Header&) = default;
};

// Supplies the bytes of a streamed file part while the request is sent: copies up to `size`
// bytes of the part, starting at `offset`, to `destination` and returns how many it copied
// (at least one). It may wait until those bytes are ready, and may be asked for the same
// bytes again (a resend starts over). Returning `kPartSourceFailed` aborts the request.
using PartSource =
    std::function<std::size_t(char* destination, std::uint64_t offset, std::size_t size)>;
inline constexpr std::size_t kPartSourceFailed = static_cast<std::size_t>(-1);

// A multipart/form-data body, its parts sent in the order they were added.
class MultipartForm {
public:
    struct Part {
        std::string name;
        std::string text;                     // a text field's value
        std::string_view file_content;        // a file part's bytes, borrowed
        std::optional<std::string> filename;  // present exactly for a file part
        std::string content_type;             // a file part's type; empty: none is sent
        PartSource source;                    // a streamed file part's bytes
        std::uint64_t source_length = 0;      // and their number

        [[nodiscard]] bool is_file() const { return filename.has_value(); }
        [[nodiscard]] bool is_streamed() const { return static_cast<bool>(source); }
        // The bytes of a text field or a borrowed file part (empty for a streamed part).
        [[nodiscard]] std::string_view content() const { return is_file() ? file_content : text; }
    };

    MultipartForm& add_text(std::string name, std::string value);
    // Adds a file part whose bytes are read straight from `content` while the request is sent,
    // without a copy in between: they must stay valid and unchanged until `send` returns.
    MultipartForm& add_file(std::string name, std::string filename, std::string content_type,
                            std::string_view content);
    // Adds a file part of `length` bytes that `source` supplies while the request is sent, so
    // that producing the bytes (reading a file, say) overlaps with sending them.
    MultipartForm& add_file_source(std::string name, std::string filename, std::string content_type,
                                   std::uint64_t length, PartSource source);

    [[nodiscard]] const std::vector<Part>& parts() const { return m_parts; }

private:
    std::vector<Part> m_parts;
};

enum class Method { get, post };

struct Request {
    Method method = Method::get;
    std::string url;  // http:// or https:// only
    std::vector<Header> headers;
    // No body, a body of bytes (its Content-Type given in `headers`), or a form.
    std::variant<std::monostate, std::string, MultipartForm> body;
    // Zero means no limit.
    std::chrono::milliseconds timeout = kDefaultTimeout;
    std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
    // A longer response body fails the request (a TransportError naming the limit) as soon
    // as its bytes pass the limit.
    std::size_t max_body_size = kDefaultMaxBodySize;
    // The URL as error texts show it, its secrets already hidden; empty: `url` with its user
    // information and the secrets of `redact` hidden.
    std::string shown_url;
    // Secrets (an API key, a webhook token) replaced by "***" in every error text the client
    // produces, the URL and libcurl's own messages included.
    std::vector<std::string> redact;
};

Request get_request(std::string url);
// A POST with "Content-Type: application/json".
Request json_post_request(std::string url, std::string json);
Request form_post_request(std::string url, MultipartForm form);

struct Response {
    int status = 0;
    std::vector<Header> headers;  // of the final response, in the order received
    std::string text;             // the body decoded as its Content-Type's charset says

    // The first header of that name, compared without regard to case.
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
    [[nodiscard]] bool is_success() const { return status >= 200 && status <= 299; }
    // "201 Created": the number and the standard reason phrase.
    [[nodiscard]] std::string status_text() const;
};

// A request that did not end in a complete response. `stage` tells whether it failed before
// the response's headers arrived (nothing usable came back, or the request could not be sent
// as given) or while its body was being read.
class TransportError : public Error {
public:
    enum class Stage { request, response_body };

    TransportError(Stage stage, std::string message, std::string cause)
        : Error(std::move(message), std::move(cause)), m_stage(stage)
    {
    }
    [[nodiscard]] Stage stage() const { return m_stage; }

private:
    Stage m_stage;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends `request` and returns the response, whatever its status. Throws TransportError
    // when no complete response came back.
    virtual Response send(const Request& request) = 0;
};

// The libcurl transport. TLS peers are verified against the system's public root
// certificates (libcurl's default CA bundle); verification cannot be turned off. Redirects
// are not followed: a 3xx is returned like any other status. Proxy settings from the
// environment (https_proxy, no_proxy, ...) are honoured as libcurl does by default.
// Connections are kept open between the requests of one transport; as usual with kept-alive
// connections, libcurl resends a request once on a new connection when a reused one turns out
// to be closed before any byte of reply arrives. One transport serves one thread at a time.
class CurlTransport final : public HttpTransport {
public:
    // Throws Error when libcurl cannot be set up.
    CurlTransport();
    ~CurlTransport() override;
    CurlTransport(CurlTransport&&) noexcept;
    CurlTransport& operator=(CurlTransport&&) noexcept;

    Response send(const Request& request) override;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

}  // namespace trovela::http
