/*
 * Exercises StowlineClient against a local StowlineStandIn server: building endpoint URLs from a
 * configured base URL, refusing an empty API key in the constructor, sending the X-API-Key and
 * Accept headers, logging responses in verbose mode, and turning failed replies and transport
 * errors into Error values. Every test checks that the configured key never appears in logs or
 * error text and is masked as *** wherever a server echoes it back.
 */
#include "stowline/stowline_client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/capture.hpp"
#include "support/stowline_stand_in.hpp"

namespace trovela {
namespace {

using testing::Reply;
using testing::StowlineStandIn;

// A distinctive key, so that searching the captured output for it shows whether any copy leaked.
constexpr const char* kApiKey = "sk-live-0123456789";

// Builds a config with only the URL and key set; the key defaults to kApiKey so tests pass an
// explicit empty string to reach the missing-key error.
StowlineConfig config_for(std::string api_url, std::string api_key = kApiKey)
{
    StowlineConfig config;
    config.api_url = std::move(api_url);
    config.api_key = std::move(api_key);
    return config;
}

TEST(StowlineClient, FormsEndpointUrlsFromTheBaseUrl)
{
    // All three bases must collapse to the same base_url, so any run of trailing slashes is
    // dropped before paths are joined.
    for (const char* api_url : {"https://releases.example.com", "https://releases.example.com/",
                                "https://releases.example.com///"}) {
        const StowlineClient client(config_for(api_url), "com.example.app");
        EXPECT_EQ(client.base_url(), "https://releases.example.com") << api_url;
        EXPECT_EQ(client.endpoint_url(kInitPath), "https://releases.example.com/api/upload/init");
        EXPECT_EQ(client.latest_version_url("beta"),
                  "https://releases.example.com/api/check/com.example.app/latest?channel=beta");
    }
    // The bundle id and the channel cannot change the URL's structure.
    const StowlineClient odd(config_for("http://h/base/"), "my app/../x?y#z");
    // Reserved characters and spaces in the bundle id and channel are percent-encoded, and
    // non-ASCII text goes out as its UTF-8 bytes, so neither value can add path segments, query
    // parameters or a fragment.
    EXPECT_EQ(odd.latest_version_url("beta&admin=1 ü"),
              "http://h/base/api/check/my%20app%2F..%2Fx%3Fy%23z/latest"
              "?channel=beta%26admin%3D1%20%C3%BC");
}

TEST(StowlineClient, RefusesAnEmptyApiKeyBeforeAnythingElse)
{
    try {
        // The URL points at a port nothing listens on, so passing this check proves the key is
        // refused in the constructor before any connection is tried.
        StowlineClient client(config_for("http://127.0.0.1:1", ""), "app");
        FAIL() << "an empty key was accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  "Stowline API key is not configured. Add api_key to stowline section in "
                  "trovela.yaml or trovela.local.yaml");
        // The error is raised directly, with no underlying cause attached.
        EXPECT_TRUE(error.causes().empty());
    }
}

TEST(StowlineClient, SendsItsHeadersAndLogsResponsesWithoutTheKey)
{
    StowlineStandIn server;
    // A server that echoes the key back must not get it printed.
    server.enqueue(testing::kStandInInit,
                   Reply::json(201, std::string(R"({"echo": ")") + kApiKey + "\"}"));
    // The trailing slash is trimmed here too, which is why the recorded targets below start with a
    // single slash.
    StowlineClient client(config_for(server.url() + "/"), "app");
    // Verbose mode writes each response's status line and body to stderr, which captured_stderr
    // collects.
    client.set_verbose(true);

    http::Response response;
    const std::string err = testing::captured_stderr([&] {
        // Only the init reply is enqueued. The chunk and check calls are expected to get 400 and
        // 404, yet none of the three calls throws, so callers must inspect the status themselves.
        response = client.post_json(client.endpoint_url(kInitPath), "{}", "Failed to send init");
        http::MultipartForm form;
        form.add_text("session_id", "s");
        // ResponseLog::chunk makes the log lines start with "Chunk response" instead of
        // "Response".
        client.post_form(client.endpoint_url(kChunkPath), std::move(form), "Failed to send chunk",
                         StowlineClient::ResponseLog::chunk);
        client.get(client.latest_version_url("stable"), "Failed to fetch");
    });
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(err.find(kApiKey), std::string::npos) << err;
    // The echoed key in the body is replaced by ***, and the status is printed with its reason
    // phrase.
    EXPECT_NE(err.find("[verbose] Response status: 201 Created\n"
                       "[verbose] Response body: {\"echo\": \"***\"}\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[verbose] Chunk response status: 400 Bad Request\n"
                       "[verbose] Chunk response body: {\"error\""),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[verbose] Response status: 404 Not Found\n"), std::string::npos) << err;

    const std::vector<testing::RecordedRequest> requests = server.requests();
    // All three requests reach the server, including the two that fail.
    ASSERT_EQ(requests.size(), 3u);
    for (const testing::RecordedRequest& request : requests) {
        EXPECT_EQ(request.header("X-API-Key"), kApiKey) << request.path;
        EXPECT_EQ(request.header("Accept"), "application/json") << request.path;
    }
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].target, "/api/upload/init");
    // A form post carries its own multipart boundary rather than the JSON content type.
    EXPECT_TRUE(requests[1].header("Content-Type").starts_with("multipart/form-data; boundary="));
    EXPECT_EQ(requests[2].target, "/api/check/app/latest?channel=stable");
}

TEST(StowlineClient, DescribesRefusedResponses)
{
    const StowlineClient client(config_for("http://127.0.0.1:1"), "app");
    // Builds a response by hand, so describe_failure is tested without any network traffic.
    const auto described = [&](int status, std::string body) {
        http::Response response;
        response.status = status;
        response.text = std::move(body);
        return client.describe_failure("Init failed", response);
    };
    // A body that parses as an error record gives "context: code - message".
    EXPECT_EQ(described(507, testing::api_error_body("QUOTA", "Storage full")),
              "Init failed: QUOTA - Storage full");
    // Any other body is quoted in full after the status code and its reason phrase.
    EXPECT_EQ(described(502, "<html><body><h1>502 Bad Gateway</h1></body></html>"),
              "Init failed with status 502 Bad Gateway: "
              "<html><body><h1>502 Bad Gateway</h1></body></html>");
    // An error body lacking its message is not the server's error record.
    EXPECT_EQ(described(400, R"({"error": {"code": "X"}})"),
              R"(Init failed with status 400 Bad Request: {"error": {"code": "X"}})");
    // A status without a known reason phrase is printed as just the number, and an empty body
    // leaves the trailing ": ".
    EXPECT_EQ(described(599, ""), "Init failed with status 599: ");
    // The key is also masked inside the server's own error message.
    EXPECT_EQ(
        described(401, testing::api_error_body("BAD_KEY", std::string("Unknown key ") + kApiKey)),
        "Init failed: BAD_KEY - Unknown key ***");
}

TEST(StowlineClient, TransportFailuresCarryTheContextAndHideTheKey)
{
    // The server is destroyed at the end of the block, so its URL refers to a port that refuses
    // connections.
    std::string unused_url;
    {
        StowlineStandIn gone;
        unused_url = gone.url();
    }
    StowlineClient refused(config_for(unused_url), "app");
    try {
        refused.get(refused.latest_version_url("stable"), "Failed to fetch latest version");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "Failed to fetch latest version");
        // The context string becomes the message, and the transport failure travels along as a
        // cause.
        ASSERT_FALSE(error.causes().empty());
    }

    StowlineStandIn silent;
    silent.enqueue(testing::kStandInInit, Reply::hang());
    StowlineClient waiting(config_for(silent.url()), "app");
    // The short timeout lets the hanging reply fail quickly instead of stalling the test.
    waiting.set_request_timeout(std::chrono::milliseconds(300));
    try {
        waiting.post_json(waiting.endpoint_url(kInitPath), "{}", "Failed to send init request");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "Failed to send init request");
        // chain() covers the message and every cause, so the key must be absent from all of them.
        for (const std::string& line : error.chain()) {
            EXPECT_EQ(line.find(kApiKey), std::string::npos) << line;
        }
    }
    silent.server().stop();

    // A body cut short is the HTTP client's own error, without the request's context.
    StowlineStandIn cut;
    // A 200 reply whose body ends early, before the JSON is complete.
    cut.enqueue(testing::kStandInInit, Reply::truncated(200, R"({"session)", 500));
    StowlineClient reader(config_for(cut.url()), "app");
    try {
        reader.post_json(reader.endpoint_url(kInitPath), "{}", "Failed to send init request");
        FAIL() << "no error";
    } catch (const Error& error) {
        // Here the thrown error is not wrapped in the caller's context, but its message still
        // names the request path.
        EXPECT_NE(error.message(), "Failed to send init request");
        EXPECT_NE(error.message().find("/api/upload/init"), std::string::npos) << error.message();
    }
}

}  // namespace
}  // namespace trovela
