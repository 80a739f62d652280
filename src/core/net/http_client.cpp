// core/net: talking to servers (HTTP, TCP, SSH with its known hosts) and hiding secrets in what is
// shown of it.
//
// The HTTP client on libcurl.
#include "core/net/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <new>

#include "core/net/ca_roots.hpp"
#include "core/net/http_status.hpp"
#include "core/net/redact.hpp"
#include "core/text/charset.hpp"
#include "core/text/text.hpp"

namespace trovela::http {

namespace {

// libcurl's global state is set up once per process, on first use, by whichever thread gets
// there first; the static's initialisation is the lock.
class CurlGlobal {
public:
    // The init code is stored rather than thrown. This way the destructor cleans up only after a
    // successful init, and every later ensure_curl_global call can report the same failure.
    CurlGlobal() : m_code(curl_global_init(CURL_GLOBAL_DEFAULT)) {}
    ~CurlGlobal()
    {
        if (m_code == CURLE_OK) {
            curl_global_cleanup();
        }
    }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;

    [[nodiscard]] CURLcode code() const { return m_code; }

private:
    CURLcode m_code;
};

void ensure_curl_global()
{
    // A failed init is never retried: each call throws with the stored code's text.
    static const CurlGlobal global;
    if (global.code() != CURLE_OK) {
        throw Error("Failed to initialise libcurl", curl_easy_strerror(global.code()));
    }
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using MimeHandle = std::unique_ptr<curl_mime, MimeDeleter>;

void append_line(HeaderList& list, const std::string& line)
{
    // On failure libcurl returns null and leaves the list untouched, so `list` still owns it and
    // frees it.
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (head == nullptr) {
        throw std::bad_alloc();
    }
    // The old list is now the tail of `head`, so ownership moves to the new head.
    static_cast<void>(list.release());
    list.reset(head);
}

std::string_view method_name(Method method)
{
    return method == Method::get ? "GET" : "POST";
}

// A failure of `request`, with its secrets hidden from every text.
TransportError failure(const Request& request, TransportError::Stage stage, std::string_view detail)
{
    // A shown_url given by the caller is used as it is. Otherwise credentials in the URL are
    // masked and the request's redact list is applied, so neither the message nor the detail shows
    // a secret.
    const std::string url = request.shown_url.empty()
                                ? redact_secrets(mask_url_credentials(request.url), request.redact)
                                : request.shown_url;
    std::string message =
        stage == TransportError::Stage::request
            ? fmt::format("{} {} failed", method_name(request.method), url)
            : fmt::format("Failed to read the response to {} {}", method_name(request.method), url);
    return TransportError(stage, std::move(message), redact_secrets(detail, request.redact));
}

// Header names are tokens; values may not break the line, or they would smuggle in more headers.
bool is_valid_header(const Header& header)
{
    const auto is_token_char = [](char c) {
        // Token characters are visible ASCII other than the separators listed: "X-Token" passes,
        // while "X Token" and "a:b" fail. The value is checked only for CR, LF and NUL; the view
        // is given a length of 3 so the NUL is part of it.
        return c > 0x20 && c < 0x7F && std::strchr("\"(),/:;<=>?@[\\]{}", c) == nullptr;
    };
    return !header.name.empty() &&
           std::all_of(header.name.begin(), header.name.end(), is_token_char) &&
           header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// The bytes of a file part, read by libcurl through callbacks instead of being copied into
// the form: from a borrowed buffer, or from the part's source. libcurl may rewind a part (to
// resend it), hence the seek.
struct PartReader {
    std::string_view data;
    const PartSource* source = nullptr;
    // length is the part's full size, told to libcurl before sending. offset is how far reading
    // has got; reads and seeks both move it.
    std::uint64_t length = 0;
    std::uint64_t offset = 0;
};

size_t read_part(char* buffer, size_t size, size_t count, void* arg)
{
    auto* reader = static_cast<PartReader*>(arg);
    // Never more than what remains: with length 10, offset 8 and a 16 KiB buffer, 2 bytes are
    // asked for. At the end, 0 tells libcurl the part is complete.
    const size_t wanted =
        static_cast<size_t>(std::min<std::uint64_t>(size * count, reader->length - reader->offset));
    if (wanted == 0) {
        return 0;
    }
    size_t copied = wanted;
    if (reader->source != nullptr) {
        try {
            // A source that throws, reports failure, returns nothing before the end, or returns
            // more than asked aborts the transfer. Otherwise a part would go out shorter or longer
            // than its declared length.
            copied = (*reader->source)(buffer, reader->offset, wanted);
        } catch (...) {
            copied = kPartSourceFailed;
        }
        if (copied == kPartSourceFailed || copied == 0 || copied > wanted) {
            return CURL_READFUNC_ABORT;
        }
    } else {
        std::memcpy(buffer, reader->data.data() + reader->offset, wanted);
    }
    reader->offset += copied;
    return copied;
}

int seek_part(void* arg, curl_off_t offset, int origin)
{
    auto* reader = static_cast<PartReader*>(arg);
    curl_off_t base = 0;
    // SEEK_SET keeps base 0. A target outside 0..length is refused, e.g. SEEK_END with offset 1 on
    // a 10-byte part.
    if (origin == SEEK_CUR) {
        base = static_cast<curl_off_t>(reader->offset);
    } else if (origin == SEEK_END) {
        base = static_cast<curl_off_t>(reader->length);
    }
    const curl_off_t target = base + offset;
    if (target < 0 || target > static_cast<curl_off_t>(reader->length)) {
        return CURL_SEEKFUNC_FAIL;
    }
    reader->offset = static_cast<std::uint64_t>(target);
    return CURL_SEEKFUNC_OK;
}

// What arrives while a request runs.
struct Incoming {
    std::vector<Header> headers;
    std::string body;
    std::size_t max_body_size = kDefaultMaxBodySize;
    bool body_too_large = false;    // the body passed `max_body_size` and was cut off
    int status = 0;                 // of the last status line seen
    bool headers_complete = false;  // the final (non-1xx) response's headers have all arrived
};

size_t on_body(char* data, size_t size, size_t count, void* arg)
{
    auto* incoming = static_cast<Incoming*>(arg);
    // The subtraction cannot wrap, because the body is never let past the limit. Example: limit
    // 10, 8 bytes held, a 3-byte chunk is refused; the flag then lets send report the limit
    // instead of libcurl's write error.
    if (size * count > incoming->max_body_size - incoming->body.size()) {
        incoming->body_too_large = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    try {
        incoming->body.append(data, size * count);
        return size * count;
    } catch (...) {
        return 0;  // libcurl ends the transfer with a write error
    }
}

// Called with each header line of each response (an interim 100 Continue included).
size_t on_header_line(char* data, size_t size, size_t count, void* arg)
{
    auto* incoming = static_cast<Incoming*>(arg);
    std::string_view line(data, size * count);
    // Each line arrives with its line ending. Stripping it makes the blank line that ends a header
    // block show as empty.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    try {
        if (line.starts_with("HTTP/")) {
            // A status line starts a new response, so an interim response's headers are dropped
            // and only the final response's remain.
            incoming->headers.clear();
            incoming->headers_complete = false;
            const size_t space = line.find(' ');
            incoming->status = 0;
            // The status is up to three digits after the first space: "HTTP/1.1 404 Not Found" and
            // "HTTP/2 404" both give 404. A line without a space leaves it 0.
            for (size_t i = space + 1; space != std::string_view::npos && i < line.size() &&
                                       i < space + 4 && line[i] >= '0' && line[i] <= '9';
                 ++i) {
                incoming->status = incoming->status * 10 + (line[i] - '0');
            }
        } else if (line.empty()) {
            // A blank line ends a header block. After a 1xx status it does not mark completion,
            // since a final response still follows.
            incoming->headers_complete = incoming->status >= 200;
        } else if (line.front() == ' ' || line.front() == '\t') {
            if (!incoming->headers.empty()) {  // an obsolete folded continuation line
                incoming->headers.back().value += ' ';
                incoming->headers.back().value += trim_spaces_and_tabs(line);
            }
        } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            // The name keeps its spelling and the value loses surrounding spaces and tabs. A line
            // with neither a colon nor leading white space is ignored.
            incoming->headers.push_back(
                {std::string(line.substr(0, colon)),
                 std::string(trim_spaces_and_tabs(line.substr(colon + 1)))});
        }
        return size * count;
    } catch (...) {
        // Returning anything other than the line's size makes libcurl end the transfer; here that
        // happens when an allocation throws.
        return 0;
    }
}

// Resets the handle on every way out of send, including exceptions thrown while setting options or
// building the form.
struct ResetOnExit {
    explicit ResetOnExit(CURL* handle) : easy(handle) {}
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;
    ~ResetOnExit() { curl_easy_reset(easy); }

    CURL* easy;
};

// Sets options on the handle of one request; a failure ends the request.
struct Options {
    CURL* easy;
    const Request& request;

    template <typename Value>
    void operator()(CURLoption option, Value value) const
    {
        const CURLcode code = curl_easy_setopt(easy, option, value);
        if (code != CURLE_OK) {
            // Only a lack of memory, or a libcurl built without a feature we rely on, gets here.
            throw failure(request, TransportError::Stage::request, curl_easy_strerror(code));
        }
    }
};

// Every request is limited to HTTP and HTTPS, does not follow redirects, and verifies the peer and
// host name. The #if checks choose option spellings the libcurl headers at build time provide.
// Negative timeouts are clamped to 0, which libcurl reads as no limit.
void set_common_options(const Options& set, const Request& request)
{
    set(CURLOPT_URL, request.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    set(CURLOPT_PROTOCOLS_STR, "http,https");
#else
    set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
#if LIBCURL_VERSION_NUM >= 0x074D00
    if (const std::optional<std::string_view> roots = embedded_ca_roots()) {
        // CURL_BLOB_NOCOPY makes libcurl read the bundle in place. That works because the bundle
        // is a global array that lives for the whole program.
        curl_blob blob{const_cast<char*>(roots->data()), roots->size(), CURL_BLOB_NOCOPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
#endif
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(request.timeout.count(), 0)));
    set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::max<std::int64_t>(request.connect_timeout.count(), 0)));
    set(CURLOPT_USERAGENT, "trovela/" TROVELA_VERSION);
}

bool has_header(const Request& request, std::string_view name)
{
    // Names are compared without regard to case, as HTTP header names are.
    return std::any_of(request.headers.begin(), request.headers.end(), [&](const Header& header) {
        return equals_ignoring_case(header.name, name);
    });
}

HeaderList header_lines(const Request& request)
{
    HeaderList list;
    for (const Header& header : request.headers) {
        // One bad header fails the whole request before anything is sent.
        if (!is_valid_header(header)) {
            throw failure(
                request, TransportError::Stage::request,
                fmt::format("The HTTP header \"{}\" has an invalid name or value", header.name));
        }
        // "Name;" is libcurl's way to send a header with an empty value.
        append_line(list,
                    header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // No "Expect: 100-continue" round trip before a large body.
    append_line(list, "Expect:");
    return list;
}

MimeHandle build_form(CURL* easy, const MultipartForm& form, std::list<PartReader>& readers,
                      const Request& request)
{
    // The form is made for this easy handle. send keeps the returned handle alive until the
    // transfer ends, since libcurl reads it only during perform.
    MimeHandle mime(curl_mime_init(easy));
    if (!mime) {
        throw std::bad_alloc();
    }
    for (const MultipartForm::Part& part : form.parts()) {
        curl_mimepart* mime_part = curl_mime_addpart(mime.get());
        if (mime_part == nullptr) {
            throw std::bad_alloc();
        }
        CURLcode code = curl_mime_name(mime_part, part.name.c_str());
        if (code == CURLE_OK && part.is_file()) {
            // Each file part gets a PartReader in the caller's std::list, whose nodes never move.
            // The pointer handed to libcurl therefore stays valid as later parts are added.
            PartReader& reader =
                part.is_streamed()
                    ? readers.emplace_back(PartReader{{}, &part.source, part.source_length, 0})
                    : readers.emplace_back(
                          PartReader{part.file_content, nullptr, part.file_content.size(), 0});
            code = curl_mime_data_cb(mime_part, static_cast<curl_off_t>(reader.length), read_part,
                                     seek_part, nullptr, &reader);
            if (code == CURLE_OK) {
                code = curl_mime_filename(mime_part, part.filename->c_str());
            }
            if (code == CURLE_OK && !part.content_type.empty()) {
                code = curl_mime_type(mime_part, part.content_type.c_str());
            }
        } else if (code == CURLE_OK) {
            // Text parts are copied into the form by curl_mime_data.
            code = curl_mime_data(mime_part, part.text.data(), part.text.size());
        }
        // The first failing call ends the whole form. The error goes through failure so the URL
        // shown is redacted.
        if (code != CURLE_OK) {
            throw failure(request, TransportError::Stage::request, curl_easy_strerror(code));
        }
    }
    return mime;
}

// libcurl's own words for a failure: its error buffer, or the text of the code.
std::string error_detail(CURLcode code, const char* buffer)
{
    // Trailing line ends are trimmed. An empty buffer, where libcurl wrote nothing, falls back to
    // the code's generic text.
    std::string_view detail(buffer);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) {
        detail.remove_suffix(1);
    }
    return std::string(detail.empty() ? curl_easy_strerror(code) : detail);
}

}  // namespace

MultipartForm& MultipartForm::add_text(std::string name, std::string value)
{
    m_parts.push_back(Part{std::move(name), std::move(value), {}, std::nullopt, {}, {}, 0});
    return *this;
}

MultipartForm& MultipartForm::add_file(std::string name, std::string filename,
                                       std::string content_type, std::string_view content)
{
    // The content is the borrowed buffer that PartReader reads from, so the caller's bytes must
    // outlive the send.
    m_parts.push_back(
        Part{std::move(name), {}, content, std::move(filename), std::move(content_type), {}, 0});
    return *this;
}

MultipartForm& MultipartForm::add_file_source(std::string name, std::string filename,
                                              std::string content_type, std::uint64_t length,
                                              PartSource source)
{
    // The source is called during send with an offset and a buffer. `length` must match what it
    // can supply: libcurl is told this size beforehand, and a source that runs short aborts the
    // transfer.
    m_parts.push_back(Part{std::move(name),
                           {},
                           {},
                           std::move(filename),
                           std::move(content_type),
                           std::move(source),
                           length});
    return *this;
}

Request get_request(std::string url)
{
    Request request;
    request.url = std::move(url);
    return request;
}

Request json_post_request(std::string url, std::string json)
{
    Request request;
    request.method = Method::post;
    request.url = std::move(url);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(json);
    return request;
}

Request form_post_request(std::string url, MultipartForm form)
{
    Request request;
    request.method = Method::post;
    request.url = std::move(url);
    request.body = std::move(form);
    return request;
}

std::optional<std::string_view> Response::header(std::string_view name) const
{
    for (const Header& header : headers) {
        // The first header with a matching name is returned; later repeats of it are not.
        if (equals_ignoring_case(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

std::string Response::status_text() const
{
    return http::status_text(status);
}

struct CurlTransport::Handle {
    EasyHandle easy;
};

CurlTransport::CurlTransport()
{
    // The global init must come before curl_easy_init. If it failed, this throws, so no transport
    // is ever built without it.
    ensure_curl_global();
    EasyHandle easy(curl_easy_init());
    if (!easy) {
        throw Error("Failed to initialise libcurl", "curl_easy_init failed");
    }
    // One easy handle serves every send on this transport, so open connections carry over between
    // requests.
    m_handle = std::make_unique<Handle>(Handle{std::move(easy)});
}

CurlTransport::~CurlTransport() = default;
CurlTransport::CurlTransport(CurlTransport&&) noexcept = default;
CurlTransport& CurlTransport::operator=(CurlTransport&&) noexcept = default;

Response CurlTransport::send(const Request& request)
{
    using Stage = TransportError::Stage;
    // The scheme is checked here as well as through the protocol option, so a wrong scheme gets a
    // clear message before libcurl is used.
    if (!starts_with_ignoring_case(request.url, "http://") &&
        !starts_with_ignoring_case(request.url, "https://")) {
        throw failure(request, Stage::request, "The URL must begin with http:// or https://");
    }
    // A GET is refused when its body holds any alternative other than the first one in the
    // variant.
    if (request.method == Method::get && request.body.index() != 0) {
        throw failure(request, Stage::request, "A GET request cannot carry a body");
    }

    CURL* easy = m_handle->easy.get();
    // A reset clears every option but keeps the open connections for reuse. The second reset,
    // on the way out, leaves no pointer into this frame behind in the handle.
    curl_easy_reset(easy);
    const ResetOnExit reset_on_exit{easy};
    const Options set{easy, request};

    // libcurl writes its detailed message into this buffer. It has to outlive perform, and the
    // reset on exit removes the handle's pointer to it.
    std::array<char, CURL_ERROR_SIZE> error_text{};
    set(CURLOPT_ERRORBUFFER, error_text.data());
    set_common_options(set, request);

    HeaderList header_list = header_lines(request);
    MimeHandle mime;
    std::list<PartReader> readers;  // stable addresses for the read callbacks
    if (const auto* form = std::get_if<MultipartForm>(&request.body)) {
        mime = build_form(easy, *form, readers, request);
        set(CURLOPT_MIMEPOST, mime.get());
    } else if (request.method == Method::post) {
        // A POST with no byte body sends an empty one, with size 0.
        const auto* bytes = std::get_if<std::string>(&request.body);
        if (!has_header(request, "Content-Type")) {
            append_line(header_list, "Content-Type:");  // no form-encoded guess by libcurl
        }
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes ? bytes->size() : 0));
        set(CURLOPT_POSTFIELDS, bytes ? bytes->data() : "");
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    set(CURLOPT_HTTPHEADER, header_list.get());

    // The callbacks write into this through the data pointers only while curl_easy_perform runs.
    Incoming incoming;
    incoming.max_body_size = request.max_body_size;
    set(CURLOPT_WRITEFUNCTION, on_body);
    set(CURLOPT_WRITEDATA, &incoming);
    set(CURLOPT_HEADERFUNCTION, on_header_line);
    set(CURLOPT_HEADERDATA, &incoming);

    const CURLcode code = curl_easy_perform(easy);
    // The size check comes first. Hitting the limit also makes perform fail with a write error,
    // which would otherwise be reported in libcurl's words.
    if (incoming.body_too_large) {
        throw failure(request, Stage::response_body,
                      fmt::format("The response body is larger than the limit of {}",
                                  size_limit_text(request.max_body_size)));
    }
    if (code != CURLE_OK) {
        // A failure after the final response's headers arrived counts as a response-body failure.
        // One before them, such as a connect or TLS error, belongs to the request.
        throw failure(request, incoming.headers_complete ? Stage::response_body : Stage::request,
                      error_detail(code, error_text.data()));
    }

    long status = 0;
    // Any status, 4xx and 5xx included, is returned as a response; only transport failures throw.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    Response response;
    response.status = static_cast<int>(status);
    response.headers = std::move(incoming.headers);
    // The body is decoded to UTF-8 by the charset named in Content-Type; when that header is
    // absent, an empty charset is passed.
    const std::string charset =
        charset_of_content_type(response.header("Content-Type").value_or(""));
    response.text = decode_to_utf8(incoming.body, charset);
    return response;
}

}  // namespace trovela::http
