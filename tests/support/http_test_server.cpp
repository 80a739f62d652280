// The scriptable loopback HTTP server of the tests.
#include "support/http_test_server.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace trovela::testing {

namespace {

// A hanging reply gives up after this long even if the server is never stopped.
constexpr auto kLongestHang = std::chrono::seconds(60);

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Scans the pairs in recorded order and returns the first match. An absent name and a present
// empty value both give "", which is why has_header exists.
std::string first_value(const HeaderPairs& pairs, std::string_view name, bool ignore_case)
{
    for (const auto& [key, value] : pairs) {
        if (ignore_case ? equals_ignoring_case(key, name) : key == name) {
            return value;
        }
    }
    return {};
}

void exempt_loopback_from_proxies()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* current = std::getenv("no_proxy");
        if (current == nullptr) {
            current = std::getenv("NO_PROXY");
        }
        std::string value = current == nullptr ? "" : std::string(current) + ",";
        value += "127.0.0.1,localhost";
        ::setenv("no_proxy", value.c_str(), 1);
    });
}

// Shuts down the accepted socket between our `local_port` and the client's `remote_port`;
// cpp-httplib gives handlers no access to it, so it is found among the open descriptors.
void shut_down_connection(int local_port, int remote_port)
{
    // Only IPv4 addresses yield a port. Any other family gives -1, which matches no real port, so
    // such descriptors are passed over.
    const auto port_of = [](const sockaddr_storage& address) {
        return address.ss_family == AF_INET
                   ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
                   : -1;
    };
    std::error_code error;
    // The error_code overload turns an unreadable /dev/fd into an empty loop: nothing is shut down
    // and the handler goes on. Entries whose names are not numbers are skipped by the stoi catch.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t local_size = sizeof local;
        socklen_t peer_size = sizeof peer;
        // getsockname fails on descriptors that are not sockets, so files and pipes drop out here.
        // The listening socket has no peer. Other connections differ in the client port, so both
        // ports together pick the one connection of this request.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0 &&
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 &&
            port_of(local) == local_port && port_of(peer) == remote_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

// Fills everything but body and parts; with_body adds those from the content reader.
RecordedRequest record_basics(const httplib::Request& request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.target = request.target;
    recorded.query.assign(request.params.begin(), request.params.end());
    for (const auto& [name, value] : request.headers) {
        // cpp-httplib adds the connection's addresses as pseudo headers; they were not sent.
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
            name != "LOCAL_PORT") {
            recorded.headers.emplace_back(name, value);
        }
    }
    return recorded;
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const
{
    return first_value(headers, name, true);
}

// Unlike header(), tells an absent header from one sent with an empty value.
bool RecordedRequest::has_header(std::string_view name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& pair) { return equals_ignoring_case(pair.first, name); });
}

// Query names are compared exactly, unlike header names.
std::string RecordedRequest::query_value(std::string_view name) const
{
    return first_value(query, name, false);
}

const RecordedPart* RecordedRequest::part(std::string_view name) const
{
    const auto found = std::find_if(parts.begin(), parts.end(),
                                    [&](const RecordedPart& part) { return part.name == name; });
    // The pointer points into `parts`, so it is valid only while this request is alive and its
    // parts vector is not changed.
    return found == parts.end() ? nullptr : &*found;
}

// The content type keeps its default "application/json".
Reply Reply::json(int status, std::string body)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::text(int status, std::string body, std::string content_type)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

// The status is not used: serve() answers 503 once the hang is released.
Reply Reply::hang()
{
    Reply reply;
    reply.kind = Kind::hang;
    return reply;
}

Reply Reply::drop_connection()
{
    Reply reply;
    reply.kind = Kind::drop_connection;
    return reply;
}

// For example, truncated(200, "abc", 10) announces a Content-Length of 10, sends 3 bytes, then
// ends the connection.
Reply Reply::truncated(int status, std::string sent_part, std::size_t declared_length)
{
    Reply reply;
    reply.kind = Kind::truncated_body;
    reply.status = status;
    reply.body = std::move(sent_part);
    reply.declared_length = declared_length;
    return reply;
}

Reply Reply::endless(int status, std::string piece)
{
    Reply reply;
    reply.kind = Kind::endless_body;
    reply.status = status;
    reply.body = std::move(piece);
    return reply;
}

// Returns *this so that calls chain. A header added twice is sent twice.
Reply& Reply::with_header(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpTestServer::HttpTestServer() : m_server(std::make_unique<httplib::Server>())
{
    start();
}

HttpTestServer::HttpTestServer(const CertificateFiles& tls)
    : m_server(
          std::make_unique<httplib::SSLServer>(tls.certificate.c_str(), tls.private_key.c_str())),
      m_scheme("https")
{
    // is_valid() is false when the certificate or key cannot be loaded.
    if (!m_server->is_valid()) {
        throw std::runtime_error("the test HTTPS server cannot load its certificate");
    }
    start();
}

void HttpTestServer::start()
{
    // Everything is configured and every route is registered before the bind. Only then does the
    // listening thread start.
    exempt_loopback_from_proxies();
    // Idle kept-alive connections hold up stop() no longer than this.
    m_server->set_keep_alive_timeout(1);
    // Replies go out at once instead of waiting on the client's delayed acknowledgement.
    m_server->set_tcp_nodelay(true);

    // GET and OPTIONS are recorded without reading a body.
    const auto without_body = [this](const httplib::Request& request, httplib::Response& response) {
        serve(record_basics(request), request, response);
    };
    const auto with_body = [this](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
        RecordedRequest recorded = record_basics(request);
        if (request.is_multipart_form_data()) {
            // The first callback runs at each part's header and pushes an entry; the data callback
            // then appends to the last entry. Because of that order, back() always exists when
            // data arrives, and `body` stays empty.
            reader(
                [&](const httplib::MultipartFormData& part) {
                    recorded.parts.push_back({part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&](const char* data, std::size_t size) {
                    recorded.parts.back().content.append(data, size);
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t size) {
                recorded.body.append(data, size);
                return true;
            });
        }
        serve(recorded, request, response);
    };
    // The regex matches every path, so routing happens in choose_reply and not in cpp-httplib.
    const std::string any = ".*";
    m_server->Get(any, without_body);
    m_server->Options(any, without_body);
    m_server->Post(any, with_body);
    m_server->Put(any, with_body);
    m_server->Patch(any, with_body);
    m_server->Delete(any, with_body);

    // The port is chosen by the system. A failed bind gives a negative value.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("the test HTTP server cannot bind to 127.0.0.1");
    }
    m_thread = std::thread([this] {
        // Writing to a connection the client has closed must fail with EPIPE, not kill the
        // test run; the server's worker threads inherit this mask.
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        m_server->listen_after_bind();
    });
    // stop() only takes effect on a server that is already listening: a test that stops
    // (or destroys) the server at once would otherwise wait for it forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop polls for up to 10 seconds. If the server is still not running by then, start()
    // returns without an error.
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpTestServer::~HttpTestServer()
{
    stop();
}

std::string HttpTestServer::url(std::string_view path) const
{
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void HttpTestServer::on(std::string method, std::string path, Handler handler)
{
    const std::lock_guard lock(m_mutex);
    // Replaces any earlier handler for the same method and decoded path. The query is not part of
    // the key.
    m_handlers[{std::move(method), std::move(path)}] = std::move(handler);
}

void HttpTestServer::enqueue(std::string method, std::string path, Reply reply)
{
    const std::lock_guard lock(m_mutex);
    // Replies for one route are served first in, first out.
    m_queues[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void HttpTestServer::on_unmatched(Handler handler)
{
    const std::lock_guard lock(m_mutex);
    m_unmatched = std::move(handler);
}

std::vector<RecordedRequest> HttpTestServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    // A copy taken under the lock, so the test can read it while handler threads keep recording.
    return m_requests;
}

std::size_t HttpTestServer::request_count() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests.size();
}

// The flag is set under the lock before the notify, so a hanging handler's predicate sees it.
// Hanging handlers are released before the join, so the join does not wait on them. On a second
// call the thread is no longer joinable, and only the flag is set again.
void HttpTestServer::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

// Every request is recorded first, even one that gets a 404. The order of choice is: a non-empty
// queue, then the route's handler, then the unmatched handler, then a 404. An emptied queue stays
// in the map and falls through. The handler is copied under the lock, so a concurrent on() does
// not change a call already running.
Reply HttpTestServer::choose_reply(const RecordedRequest& request)
{
    Handler handler;
    {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        const Route route{request.method, request.path};
        if (auto queue = m_queues.find(route); queue != m_queues.end() && !queue->second.empty()) {
            Reply reply = std::move(queue->second.front());
            queue->second.pop_front();
            return reply;
        }
        if (auto found = m_handlers.find(route); found != m_handlers.end()) {
            handler = found->second;
        } else {
            handler = m_unmatched;
        }
    }
    // Called without the lock, so a handler may look at the recorded requests.
    if (handler) {
        return handler(request);
    }
    return Reply::text(404, "no route for " + request.method + " " + request.path);
}

void HttpTestServer::wait_until_stopped()
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wakeups and a stop() that ran before this wait. After
    // kLongestHang the wait returns anyway.
    m_stopped.wait_for(lock, kLongestHang, [this] { return m_stopping; });
}

void HttpTestServer::serve(const RecordedRequest& recorded, const httplib::Request& request,
                           httplib::Response& response)
{
    Reply reply = choose_reply(recorded);
    switch (reply.kind) {
        case Reply::Kind::hang:
            // The 503 is sent only after the release, and by then the client may be gone.
            wait_until_stopped();
            response.status = 503;
            return;
        case Reply::Kind::drop_connection:
            // The 500 goes to a socket that is already shut down, so the client gets no reply
            // bytes.
            shut_down_connection(request.local_port, request.remote_port);
            response.status = 500;
            return;
        case Reply::Kind::truncated_body:
            response.status = reply.status;
            for (const auto& [name, value] : reply.headers) {
                response.set_header(name, value);
            }
            // A content provider with a length sets Content-Length to declared_length. The
            // provider writes the sent part once, at offset 0, then returns false, which aborts
            // the response.
            response.set_content_provider(
                reply.declared_length, reply.content_type,
                [sent = std::move(reply.body)](std::size_t offset, std::size_t,
                                               httplib::DataSink& sink) {
                    if (offset == 0 && !sent.empty()) {
                        sink.write(sent.data(), sent.size());
                    }
                    return false;  // cut the body short: the connection is closed
                });
            return;
        case Reply::Kind::endless_body:
            response.status = reply.status;
            response.set_chunked_content_provider(
                reply.content_type,
                [this, piece = std::move(reply.body)](std::size_t, httplib::DataSink& sink) {
                    {
                        // Without this check, a client that keeps reading would keep the stream
                        // going, and stop() would block on the join.
                        const std::lock_guard lock(m_mutex);
                        if (m_stopping) {
                            return false;
                        }
                    }
                    return sink.write(piece.data(), piece.size());
                });
            return;
        case Reply::Kind::respond:
            break;
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) {
        response.set_header(name, value);
    }
    // When the content type is empty, the body is assigned directly, so no Content-Type header is
    // added.
    if (reply.content_type.empty()) {
        response.body = std::move(reply.body);
    } else {
        response.set_content(std::move(reply.body), reply.content_type.c_str());
    }
}

}  // namespace trovela::testing
