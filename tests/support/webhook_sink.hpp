// A loopback stand-in for Discord incoming webhooks.
//
// Every webhook lives at "/api/webhooks/{name}/{token}" and answers a post with 204 No Content
// and a GET with 200 and its description, unless a test gives its name another answer (a
// status, a dropped connection) for both. Every request is kept.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_test_server.hpp"

namespace trovela::testing {

// The token of every webhook of the sink; tests check that it is never shown.
inline constexpr std::string_view kWebhookToken = "wh-T0KEN_s3cr3t";

class WebhookSink {
public:
    WebhookSink();
    // Stops the server first: its worker threads answer from the members below, which must
    // outlive every request still being served.
    ~WebhookSink() { m_server.stop(); }
    WebhookSink(const WebhookSink&) = delete;
    WebhookSink& operator=(const WebhookSink&) = delete;

    // "http://127.0.0.1:PORT/api/webhooks/{name}/{token}".
    [[nodiscard]] std::string url(std::string_view name) const;
    // The URL as messages show it, with the token masked.
    [[nodiscard]] std::string masked_url(std::string_view name) const;

    // Webhook `name` answers `reply` from now on.
    void answer(std::string_view name, Reply reply);
    // Webhook `name` answers its next posts with `replies`, one each, before its standing
    // answer (a 429 sequence, say).
    void answer_next(std::string_view name, std::vector<Reply> replies);

    // The webhook names that received a request, in order.
    [[nodiscard]] std::vector<std::string> called() const;
    [[nodiscard]] std::vector<RecordedRequest> requests() const { return m_server.requests(); }
    // The embed fields of the `index`-th message received, as "NAME: VALUE" lines.
    [[nodiscard]] std::vector<std::string> message_fields(size_t index) const;

private:
    Reply reply_to(const RecordedRequest& request);

    HttpTestServer m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, Reply, std::less<>> m_answers;
    std::map<std::string, std::deque<Reply>, std::less<>> m_next_answers;
};

// The webhook name in a request path "/api/webhooks/{name}/{token}", or "" for other paths.
std::string webhook_name_of(std::string_view path);

}  // namespace trovela::testing
