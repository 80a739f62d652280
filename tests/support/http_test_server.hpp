// A scriptable HTTP server on 127.0.0.1 for the tests, on cpp-httplib.
//
// Each test scripts the replies it needs, per method and path: a handler that computes the
// reply, and/or a queue of canned replies served first, one per request. Every request is
// recorded (method, path, query, headers, body, multipart parts) for the test to inspect.
// Besides ordinary replies the server can hang (never answer), drop the connection without a
// reply, or cut a body short.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/self_signed_cert.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace trovela::testing {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct RecordedPart {
    std::string name;
    std::string filename;  // empty for a text field
    std::string content_type;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;    // percent-decoded, without the query
    std::string target;  // as sent: path and query, still percent-encoded
    HeaderPairs query;   // decoded
    HeaderPairs headers;
    std::string body;  // the raw body; empty for multipart/form-data, whose parts are in `parts`
    std::vector<RecordedPart> parts;  // in the order sent

    // The first value of the header (name compared without case), or "" when absent.
    [[nodiscard]] std::string header(std::string_view name) const;
    [[nodiscard]] bool has_header(std::string_view name) const;
    [[nodiscard]] std::string query_value(std::string_view name) const;
    // The first part of that name, or nullptr.
    [[nodiscard]] const RecordedPart* part(std::string_view name) const;
};

struct Reply {
    enum class Kind {
        respond,  // status, headers and body
        hang,     // no answer until the server stops
        // The connection is closed without a byte of reply. Note that libcurl resends a
        // request once, on a new connection, when a kept-alive connection it reused closes
        // like this; only on a fresh connection does the drop reach the client as an error.
        drop_connection,
        truncated_body,  // headers announce `declared_length` bytes, `body` is sent, then close
        endless_body,    // a chunked body that repeats `body` until the client stops reading
    };

    Kind kind = Kind::respond;
    int status = 200;
    std::string body;
    std::string content_type = "application/json";  // empty: no Content-Type header
    HeaderPairs headers;
    std::size_t declared_length = 0;

    static Reply json(int status, std::string body);
    static Reply text(int status, std::string body,
                      std::string content_type = "text/plain; charset=utf-8");
    static Reply hang();
    static Reply drop_connection();
    static Reply truncated(int status, std::string sent_part, std::size_t declared_length);
    // `status`, then `piece` (non-empty) over and over, as long as the client reads.
    static Reply endless(int status, std::string piece);
    Reply& with_header(std::string name, std::string value);
};

class HttpTestServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    // Starts listening on a free port of 127.0.0.1. Also adds 127.0.0.1 to `no_proxy` once
    // per process, so that proxy settings of the environment never divert test traffic.
    HttpTestServer();
    // The same over TLS with the given certificate; url() then begins with "https://".
    explicit HttpTestServer(const CertificateFiles& tls);
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;
    ~HttpTestServer();

    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:PORT" (or "https://...") followed by `path`.
    [[nodiscard]] std::string url(std::string_view path = "") const;

    // Replies to `method` (such as "POST") on `path` (decoded, without query) with `handler`.
    void on(std::string method, std::string path, Handler handler);
    // Queues a reply for the next request to `method` and `path`; queued replies are served
    // in order before any handler.
    void enqueue(std::string method, std::string path, Reply reply);
    // Replies to requests that no queue or handler takes; by default 404 "no route".
    void on_unmatched(Handler handler);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::size_t request_count() const;

    // Stops listening, releases hanging replies and waits for the server's threads. Safe to
    // call more than once; the destructor calls it.
    void stop();

private:
    using Route = std::pair<std::string, std::string>;  // method, path

    void start();
    void serve(const RecordedRequest& recorded, const httplib::Request& request,
               httplib::Response& response);
    Reply choose_reply(const RecordedRequest& request);
    void wait_until_stopped();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::string m_scheme = "http";
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::map<Route, Handler> m_handlers;
    std::map<Route, std::deque<Reply>> m_queues;
    Handler m_unmatched;
    std::vector<RecordedRequest> m_requests;
};

}  // namespace trovela::testing
