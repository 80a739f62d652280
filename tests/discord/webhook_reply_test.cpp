#include "discord/webhook_reply.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

http::Response reply(int status, std::string body, std::vector<http::Header> headers = {})
{
    http::Response response;
    response.status = status;
    response.text = std::move(body);
    response.headers = std::move(headers);
    return response;
}

TEST(WebhookFailure, NamesTheStatusAndWhatDiscordSaid)
{
    const std::string url = "https://discord.com/api/webhooks/1/T0K/slack";
    const std::string from = " from https://discord.com/api/webhooks/1/***";
    const std::string long_message(400, 'w');
    struct Case {
        http::Response response;
        std::optional<std::string> failure;
    };
    const std::vector<Case> cases = {
        {reply(204, ""), std::nullopt},
        {reply(200, R"({"message":"ok"})"), std::nullopt},
        {reply(302, "", {{"Location", "/api/webhooks/1/T0K?x=1"}}),
         "HTTP status 302 Found" + from +
             ", redirecting to /api/webhooks/1/***?x=*** (redirects are not followed)"},
        {reply(307, "", {{"Location", "https://elsewhere/T0K/x"}}),
         "HTTP status 307 Temporary Redirect" + from +
             ", redirecting to https://elsewhere/***/*** (redirects are not followed)"},
        {reply(304, ""), "HTTP status 304 Not Modified" + from + " (redirects are not followed)"},
        {reply(400, R"({"message":"Invalid Form Body","code":50035,"errors":{}})"),
         "HTTP status 400 Bad Request" + from + ": Invalid Form Body (code 50035)"},
        {reply(429, R"({"message":"You are being rate limited.","retry_after":1.5})"),
         "HTTP status 429 Too Many Requests" + from + ": You are being rate limited."},
        {reply(404, R"({"message":")" + long_message + R"("})"),
         "HTTP status 404 Not Found" + from + ": " + std::string(299, 'w') + "…"},
        {reply(404, "<html>not found</html>"), "HTTP status 404 Not Found" + from},
        {reply(403, R"({"message":"","code":1})"), "HTTP status 403 Forbidden" + from},
        {reply(502, R"({"message":"upstream"})"), "HTTP status 502 Bad Gateway" + from},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webhook_failure(c.response, url), c.failure) << c.response.status;
    }
}

}  // namespace
}  // namespace trovela
