#include "core/net/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "core/files/fd.hpp"
#include "support/capture.hpp"
#include "support/http_test_server.hpp"
#include "support/random_bytes.hpp"
#include "support/refusing_port.hpp"
#include "support/temp_dir.hpp"

namespace trovela::http {
namespace {

using ::testing::HasSubstr;
using testing::HttpTestServer;
using ::testing::Not;
using testing::random_bytes;
using testing::RefusingPort;
using testing::Reply;

// Sends `request` and returns the error it must fail with.
TransportError failure_of(const Request& request)
{
    CurlTransport client;
    try {
        client.send(request);
    } catch (const TransportError& error) {
        return error;
    }
    ADD_FAILURE() << "the request to " << request.url << " succeeded";
    return TransportError(TransportError::Stage::request, "", "");
}

TEST(HttpClient, GetSendsHeadersAndReadsStatusHeadersAndText)
{
    HttpTestServer server;
    server.enqueue("GET", "/api/check/app/latest",
                   Reply::json(429, R"({"error":"slow down"})").with_header("Retry-After", "10"));
    CurlTransport client;
    Request request = get_request(server.url("/api/check/app/latest?channel=beta"));
    request.headers = {{"X-API-Key", "k-123"}, {"Accept", "application/json"}};

    const Response response = client.send(request);

    EXPECT_EQ(response.status, 429);
    EXPECT_EQ(response.status_text(), "429 Too Many Requests");
    EXPECT_FALSE(response.is_success());
    EXPECT_EQ(response.header("retry-after"), "10");
    EXPECT_EQ(response.header("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(response.header("X-Missing"), std::nullopt);
    EXPECT_EQ(response.text, R"({"error":"slow down"})");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/check/app/latest");
    EXPECT_EQ(requests[0].query_value("channel"), "beta");
    EXPECT_EQ(requests[0].header("X-API-Key"), "k-123");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_THAT(requests[0].header("User-Agent"), HasSubstr("trovela/"));
}

TEST(HttpClient, PostsJsonBytesExactlyAndReusesTheClient)
{
    HttpTestServer server;
    server.on("POST", "/api/upload/init", [](const testing::RecordedRequest& request) {
        return Reply::json(201, request.body);  // echo
    });
    CurlTransport client;
    const std::string small = R"({"bundle_id":"com.example.app","file_size":0,"name":"Zoë ✓"})";
    const std::string large = "[" + std::string(3 * 1024 * 1024, '7') + "]";

    for (const std::string& body : {small, std::string(), large}) {
        const Response response =
            client.send(json_post_request(server.url("/api/upload/init"), body));
        EXPECT_EQ(response.status_text(), "201 Created");
        EXPECT_EQ(response.text.size(), body.size());
        EXPECT_TRUE(response.text == body);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_FALSE(request.has_header("Expect"));
    }
    EXPECT_EQ(requests[0].body, small);
    EXPECT_EQ(requests[1].header("Content-Length"), "0");
}

TEST(HttpClient, MultipartFormSendsFieldsAndFileBytesInOrder)
{
    HttpTestServer server;
    server.on("POST", "/api/upload/chunk", [](const auto&) { return Reply::json(200, "{}"); });
    CurlTransport client;
    std::string every_byte;
    for (int i = 0; i < 256; ++i) {
        every_byte += static_cast<char>(i);
    }
    // Bytes that look like multipart framing must pass through untouched.
    const std::string framing_lookalike = "\r\n--\r\n--boundary\r\nContent-Disposition: x\r\n\r\n";
    const std::vector<std::string> contents = {"", every_byte, framing_lookalike,
                                               random_bytes(5 * 1024 * 1024 + 3, 42)};

    for (size_t index = 0; index < contents.size(); ++index) {
        MultipartForm form;
        form.add_text("session_id", "s-1")
            .add_text("chunk_index", std::to_string(index))
            .add_file("chunk", "chunk", "application/octet-stream", contents[index]);
        const Response response =
            client.send(form_post_request(server.url("/api/upload/chunk"), form));
        EXPECT_EQ(response.status, 200);
    }

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), contents.size());
    for (size_t index = 0; index < contents.size(); ++index) {
        SCOPED_TRACE(index);
        const auto& request = requests[index];
        EXPECT_THAT(request.header("Content-Type"), HasSubstr("multipart/form-data; boundary="));
        ASSERT_EQ(request.parts.size(), 3u);
        EXPECT_EQ(request.parts[0].name, "session_id");
        EXPECT_EQ(request.parts[0].content, "s-1");
        EXPECT_EQ(request.parts[0].filename, "");
        EXPECT_EQ(request.parts[1].name, "chunk_index");
        EXPECT_EQ(request.parts[1].content, std::to_string(index));
        EXPECT_EQ(request.parts[2].name, "chunk");
        EXPECT_EQ(request.parts[2].filename, "chunk");
        EXPECT_EQ(request.parts[2].content_type, "application/octet-stream");
        EXPECT_EQ(request.parts[2].content.size(), contents[index].size());
        EXPECT_TRUE(request.parts[2].content == contents[index]);
    }
}

TEST(HttpClient, StreamedFilePartsComeFromTheirSourceAndMayAbort)
{
    HttpTestServer server;
    server.on("POST", "/api/upload/chunk", [](const auto&) { return Reply::json(200, "{}"); });
    CurlTransport client;
    const std::string content = random_bytes(3 * 1024 * 1024 + 17, 7);

    // The source hands out a few bytes at a time, as a producer running behind would.
    std::uint64_t asked_up_to = 0;
    MultipartForm form;
    form.add_text("session_id", "s-1")
        .add_file_source("chunk", "chunk", "application/octet-stream", content.size(),
                         [&](char* destination, std::uint64_t offset, std::size_t size) {
                             const std::size_t count = std::min<std::size_t>(size, 1000);
                             std::memcpy(destination, content.data() + offset, count);
                             asked_up_to = std::max(asked_up_to, offset + count);
                             return count;
                         });
    EXPECT_EQ(client.send(form_post_request(server.url("/api/upload/chunk"), form)).status, 200);
    EXPECT_EQ(asked_up_to, content.size());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].parts.size(), 2u);
    EXPECT_EQ(requests[0].parts[1].filename, "chunk");
    EXPECT_TRUE(requests[0].parts[1].content == content);

    // A source that fails (or throws) ends the request.
    for (const bool throws : {false, true}) {
        MultipartForm failing;
        failing.add_file_source("chunk", "chunk", "", 10,
                                [throws](char*, std::uint64_t, std::size_t) -> std::size_t {
                                    if (throws) {
                                        throw std::runtime_error("no bytes");
                                    }
                                    return kPartSourceFailed;
                                });
        const TransportError error =
            failure_of(form_post_request(server.url("/api/upload/chunk"), failing));
        EXPECT_EQ(error.stage(), TransportError::Stage::request);
        EXPECT_THAT(testing::chain_text(error), HasSubstr("aborted by callback"));
    }
}

TEST(HttpClient, ReportsEveryStatusWithItsStandardReasonAndFollowsNoRedirect)
{
    HttpTestServer server;
    const std::vector<std::pair<int, std::string>> cases = {{200, "200 OK"},
                                                            {204, "204 No Content"},
                                                            {302, "302 Found"},
                                                            {404, "404 Not Found"},
                                                            {500, "500 Internal Server Error"},
                                                            {502, "502 Bad Gateway"},
                                                            {599, "599"}};
    CurlTransport client;
    for (const auto& [status, text] : cases) {
        Reply reply = Reply::text(status, status == 204 ? "" : "<html>oops</html>", "text/html");
        reply.with_header("Location", server.url("/elsewhere"));
        server.enqueue("POST", "/status", reply);
        const Response response = client.send(json_post_request(server.url("/status"), "{}"));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.status_text(), text);
        EXPECT_EQ(response.is_success(), status >= 200 && status <= 299);
    }
    EXPECT_EQ(server.request_count(), cases.size());  // the 302 was not followed
}

TEST(HttpClient, DecodesTheBodyByItsCharset)
{
    struct Case {
        std::string content_type;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"application/json", "{\"name\":\"Zo\xC3\xAB\"}", "{\"name\":\"Zoë\"}"},
        {"text/plain; charset=ISO-8859-1", "caf\xE9 \x80", "café €"},
        {"text/plain;charset=\"latin1\"", "\xFC", "ü"},
        {"text/plain", "ok \xFF\xFE end", "ok \uFFFD\uFFFD end"},
        {"text/plain; charset=utf-16le", std::string("h\0i\0", 4), "hi"},
        {"text/plain; charset=koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {"text/plain; charset=no-such-charset", "\xE2\x9C\x93", "✓"},
        {"", "\xEF\xBB\xBF{}", "{}"},
    };
    HttpTestServer server;
    CurlTransport client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content_type);
        server.enqueue("GET", "/body", Reply::text(200, c.bytes, c.content_type));
        EXPECT_EQ(client.send(get_request(server.url("/body"))).text, c.text);
    }
}

TEST(HttpClient, AConnectionClosedWithoutAReplyFailsAndTheClientCarriesOn)
{
    HttpTestServer server;
    server.enqueue("POST", "/api/upload/init", Reply::drop_connection());
    server.enqueue("POST", "/api/upload/init", Reply::json(200, "{}"));
    CurlTransport client;
    const Request request = json_post_request(server.url("/api/upload/init"), "{}");

    try {
        client.send(request);
        FAIL() << "the dropped request succeeded";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.stage(), TransportError::Stage::request);
        EXPECT_EQ(error.message(), "POST " + server.url("/api/upload/init") + " failed");
        EXPECT_EQ(error.causes(), std::vector<std::string>{"Empty reply from server"});
    }
    EXPECT_EQ(client.send(request).status, 200);
    EXPECT_EQ(server.request_count(), 2u);
}

TEST(HttpClient, ABodyCutShortFailsWhileReadingTheResponse)
{
    HttpTestServer server;
    server.enqueue("GET", "/latest", Reply::truncated(200, R"({"version":)", 500));
    const TransportError error = failure_of(get_request(server.url("/latest")));
    EXPECT_EQ(error.stage(), TransportError::Stage::response_body);
    EXPECT_EQ(error.message(), "Failed to read the response to GET " + server.url("/latest"));
    EXPECT_THAT(testing::chain_text(error), HasSubstr("transfer closed"));
}

TEST(HttpClient, ABodyLargerThanTheLimitFailsNamingTheLimit)
{
    HttpTestServer server;
    server.enqueue("GET", "/endless", Reply::endless(200, std::string(64 * 1024, 'x')));
    server.enqueue("GET", "/huge",
                   Reply::text(404, std::string((std::size_t{4} << 20) + 1, 'y'), "text/html"));
    server.enqueue("GET", "/exact", Reply::text(200, std::string(1024, 'z')));
    CurlTransport client;

    Request endless = get_request(server.url("/endless"));
    endless.max_body_size = 1024 * 1024;
    for (const auto& [request, limit] :
         {std::pair{endless, "1 MiB"}, std::pair{get_request(server.url("/huge")), "4 MiB"}}) {
        try {
            client.send(request);
            ADD_FAILURE() << request.url << " was read whole";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.stage(), TransportError::Stage::response_body);
            EXPECT_EQ(error.message(), "Failed to read the response to GET " + request.url);
            EXPECT_EQ(error.causes(),
                      std::vector<std::string>{
                          std::string("The response body is larger than the limit of ") + limit});
        }
    }
    Request exact = get_request(server.url("/exact"));
    exact.max_body_size = 1024;
    EXPECT_EQ(client.send(exact).text.size(), 1024u);
}

TEST(HttpClient, AServerThatNeverAnswersIsBoundedByTheTimeout)
{
    HttpTestServer server;
    server.enqueue("POST", "/api/upload/chunk", Reply::hang());
    Request request = json_post_request(server.url("/api/upload/chunk"), "{}");
    request.timeout = std::chrono::seconds(1);
    const TransportError error = failure_of(request);
    EXPECT_EQ(error.stage(), TransportError::Stage::request);
    EXPECT_THAT(testing::chain_text(error), HasSubstr("timed out after"));
}

TEST(HttpClient, APortWhereNothingListensIsRefused)
{
    const RefusingPort port;
    const std::string url = "http://127.0.0.1:" + std::to_string(port.port()) + "/api";
    const TransportError error = failure_of(get_request(url));
    EXPECT_EQ(error.stage(), TransportError::Stage::request);
    EXPECT_EQ(error.message(), "GET " + url + " failed");
    EXPECT_THAT(testing::chain_text(error), HasSubstr("Couldn't connect to server"));
}

TEST(HttpClient, RedactsSecretsFromUrlsAndLibcurlMessages)
{
    const RefusingPort port;
    const std::string token = "tok3n-S3CRET";
    // libcurl resolves *.localhost to the loopback itself and names the host in its message.
    Request request =
        json_post_request("http://" + token + ".localhost:" + std::to_string(port.port()) +
                              "/api/webhooks/42/" + token + "?wait=" + token,
                          "{}");
    request.redact = {token};
    const TransportError error = failure_of(request);
    const std::string text = testing::chain_text(error);
    EXPECT_THAT(text, Not(HasSubstr(token)));
    EXPECT_THAT(text, HasSubstr("/api/webhooks/42/***?wait=***"));
    EXPECT_THAT(error.causes().at(0), HasSubstr("***.localhost"));

    Request with_password =
        get_request("http://user:pa55word@127.0.0.1:" + std::to_string(port.port()) + "/");
    EXPECT_THAT(testing::chain_text(failure_of(with_password)), Not(HasSubstr("pa55word")));
}

TEST(HttpClient, RejectsRequestsThatCannotBeSentAsGiven)
{
    const std::vector<std::pair<Request, std::string>> cases = {
        {get_request("ftp://127.0.0.1/file"), "The URL must begin with http:// or https://"},
        {get_request("file:///etc/passwd"), "The URL must begin with http:// or https://"},
        {get_request("127.0.0.1/api/webhooks/1/token"),
         "The URL must begin with http:// or https://"},
        {[] {
             Request request = get_request("http://127.0.0.1:9/");
             request.headers = {{"X-API-Key", "key\r\nX-Injected: yes"}};
             return request;
         }(),
         "The HTTP header \"X-API-Key\" has an invalid name or value"},
        {[] {
             Request request = get_request("http://127.0.0.1:9/");
             request.body = std::string("{}");
             return request;
         }(),
         "A GET request cannot carry a body"},
    };
    for (const auto& [request, cause] : cases) {
        const TransportError error = failure_of(request);
        EXPECT_EQ(error.causes(), std::vector<std::string>{cause}) << request.url;
        EXPECT_THAT(testing::chain_text(error), Not(HasSubstr("X-Injected")));
    }
}

TEST(HttpClient, VerifiesTlsCertificates)
{
    const testing::TempDir folder;
    HttpTestServer server(testing::write_self_signed_certificate(folder.path()));
    server.on("GET", "/", [](const auto&) { return Reply::text(200, "secret page"); });
    const TransportError error = failure_of(get_request(server.url("/")));
    EXPECT_EQ(error.stage(), TransportError::Stage::request);
    EXPECT_THAT(testing::chain_text(error), HasSubstr("self-signed certificate"));
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace trovela::http
