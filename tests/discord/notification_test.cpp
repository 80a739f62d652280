#include "discord/notification.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json/strict_json.hpp"
#include "support/capture.hpp"
#include "support/webhook_sink.hpp"

namespace trovela {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::RecordedRequest;
using testing::Reply;

using testing::WebhookSink;

// A sink whose webhooks "301", "401", "404" and "500" answer so, "drop" closes the
// connection and "endless" sends a body without end.
void script_failures(WebhookSink& sink)
{
    sink.answer(
        "301",
        Reply::text(301, "", "").with_header("Location", sink.url("moved") + "/github?wait=true"));
    // Discord's reply, with a terminal title sequence and the token spliced in.
    sink.answer("401",
                Reply::json(401, R"({"message":"Invalid Webhook Token \u001b]0;x\u0007)" +
                                     std::string(testing::kWebhookToken) + R"(","code":50027})"));
    sink.answer("404", Reply::json(404, R"({"message":"Unknown Webhook","code":10015})"));
    sink.answer("500", Reply::text(500, "oops"));
    sink.answer("drop", Reply::drop_connection());
    sink.answer("endless", Reply::endless(200, std::string(64 * 1024, ' ')));
}

ReleaseFacts sample_facts()
{
    ReleaseFacts facts;
    facts.project_name = "WeatherNow";
    facts.version = Version{1, 4, 3, 18};
    facts.flavor = "prod";
    facts.results = {UploadResult{"a.apk", "/srv/a.apk", std::nullopt, "arm64-v8a", true, {}}};
    return facts;
}

DiscordConfig with_webhooks(std::vector<std::string> webhooks)
{
    DiscordConfig discord;
    discord.webhooks = std::move(webhooks);
    return discord;
}

TEST(SendReleaseNotification, PostsTheMessageToEachWebhookInOrder)
{
    const WebhookSink sink;
    send_release_notification(with_webhooks({sink.url("second"), "", sink.url("first")}),
                              sample_facts());
    EXPECT_EQ(sink.called(), (std::vector<std::string>{"second", "first"}));
    const std::vector<RecordedRequest> requests = sink.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].body, requests[1].body);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        const nlohmann::json body = parse_strict_json(request.body);
        const nlohmann::json& embed = body.at("embeds").at(0);
        EXPECT_THAT(embed.at("timestamp").get<std::string>(),
                    MatchesRegex(R"(20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:)"
                                 R"([0-6][0-9]\.[0-9][0-9][0-9]Z)"));
        EXPECT_EQ(embed.at("fields").size(), 4U);
        EXPECT_EQ(embed.at("footer").at("text"), "trovela • WeatherNow");
    }
}

TEST(SendReleaseNotification, NothingIsSentWithoutAUsableWebhook)
{
    for (const auto& webhooks : {std::vector<std::string>{}, std::vector<std::string>{"", ""}}) {
        EXPECT_NO_THROW(send_release_notification(with_webhooks(webhooks), sample_facts()));
    }
}

TEST(SendReleaseNotification, StopsAtTheFirstFailureAndNeverShowsTheToken)
{
    WebhookSink sink;
    script_failures(sink);
    struct Case {
        std::string failing;
        std::vector<std::string> called;
        std::string error;
    };
    const std::vector<Case> cases = {
        {sink.url("404"),
         {"first", "404"},
         "Discord webhook returned error status | HTTP status 404 Not Found from " +
             sink.masked_url("404") + ": Unknown Webhook (code 10015)"},
        {sink.url("401") + "/github?wait=true",
         {"first", "401"},
         "Discord webhook returned error status | HTTP status 401 Unauthorized from " +
             sink.masked_url("401") +
             "?wait=***: Invalid Webhook Token \uFFFD]0;x\uFFFD*** (code 50027)"},
        {sink.url("301"),
         {"first", "301"},
         "Discord webhook returned error status | HTTP status 301 Moved Permanently from " +
             sink.masked_url("301") + ", redirecting to " + sink.masked_url("moved") +
             "?wait=*** (redirects are not followed)"},
        {sink.url("500"),
         {"first", "500"},
         "Discord webhook returned error status | HTTP status 500"},
        {sink.url("drop"), {"first", "drop"}, "Failed to send Discord webhook to http://"},
        {sink.url("endless"),
         {"first", "endless"},
         "Failed to send Discord webhook to " + sink.masked_url("endless") +
             " | Failed to read the response to POST " + sink.masked_url("endless") +
             " | The response body is larger than the limit of 1 MiB"},
        {"discord.com/api/webhooks/9/" + std::string(testing::kWebhookToken),
         {"first"},
         "Failed to send Discord webhook to discord.com/api/webhooks/9/*** | "
         "POST discord.com/api/webhooks/9/*** failed | "
         "The URL must begin with http:// or https://"},
        {"http://127.0.0.1:1/api/webhooks/9/" + std::string(testing::kWebhookToken),
         {"first"},
         "Failed to send Discord webhook to http://127.0.0.1:1/api/webhooks/9/*** | "
         "POST http://127.0.0.1:1/api/webhooks/9/*** failed | "},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        const std::string failure = testing::failure_text([&] {
            send_release_notification(
                with_webhooks({sink.url("first"), c.failing, sink.url("third")}), sample_facts());
        });
        EXPECT_THAT(failure, HasSubstr(c.error)) << c.failing;
        EXPECT_THAT(failure, Not(HasSubstr(std::string(testing::kWebhookToken))));
        const std::vector<std::string> called = sink.called();
        std::vector<std::string> now_called(called.begin() + static_cast<std::ptrdiff_t>(seen),
                                            called.end());
        // libcurl resends once on a fresh connection when a kept-alive one is closed.
        if (now_called.size() == 3 && now_called[2] == "drop") {
            now_called.pop_back();
        }
        EXPECT_EQ(now_called, c.called) << c.failing;
        seen = called.size();
    }
}

TEST(SendReleaseNotification, WaitsOutDiscordsRateLimitAndSendsAgain)
{
    WebhookSink sink;
    sink.answer_next("team", {Reply::text(429, "", "").with_header("Retry-After", "0.02"),
                              Reply::json(429, R"({"message":"You are being rate limited.",)"
                                               R"("retry_after":0.015,"global":false})")
                                  .with_header("Retry-After", "1")});
    const std::string err = testing::captured_stderr(
        [&] { send_release_notification(with_webhooks({sink.url("team")}), sample_facts()); });
    EXPECT_EQ(err,
              "⏳ Discord rate limited, waiting 0.02s before retry (1/5)\n"
              "⏳ Discord rate limited, waiting 0.015s before retry (2/5)\n");
    const std::vector<RecordedRequest> requests = sink.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].body, requests[2].body);
}

TEST(SendReleaseNotification, ARateLimitThatLastsOrNamesNoUsableWaitFailsWithItsStatus)
{
    const auto limited = [](const std::string& retry_after) {
        return Reply::json(
            429, R"({"message":"You are being rate limited.","retry_after":)" + retry_after + "}");
    };
    struct Case {
        std::vector<Reply> replies;
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {std::vector<Reply>(6, limited("0.001")), 5},  // five attempts, then the status
        {{limited("-1")}, 1},
        {{limited("\"soon\"")}, 1},
        {{limited("60.5")}, 1},
        {{limited("1e9")}, 1},
        {{Reply::text(429, "", "").with_header("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT")}, 1},
        {{Reply::text(429, "", "").with_header("Retry-After", "61")}, 1},
    };
    for (const Case& c : cases) {
        WebhookSink sink;
        sink.answer_next("team", c.replies);
        const std::string failure = testing::failure_text([&] {
            testing::captured_stderr([&] {
                send_release_notification(with_webhooks({sink.url("team"), sink.url("next")}),
                                          sample_facts());
            });
        });
        EXPECT_THAT(failure, HasSubstr("Discord webhook returned error status | HTTP status 429 "
                                       "Too Many Requests from " +
                                       sink.masked_url("team")));
        EXPECT_EQ(sink.called(), std::vector<std::string>(c.requests, "team"));
    }
}

TEST(SendReleaseNotification, AReleaseTooLargeForOneMessageGoesOutInSeveralInOrder)
{
    const WebhookSink sink;
    ReleaseFacts facts = sample_facts();
    facts.results.clear();
    for (int i = 0; i < 30; ++i) {
        facts.results.push_back(UploadResult{"a.apk",
                                             fmt::format("/srv/{}.apk", i),
                                             std::nullopt,
                                             fmt::format("abi{}", i),
                                             true,
                                             {}});
    }
    send_release_notification(with_webhooks({sink.url("a"), sink.url("b")}), facts);
    EXPECT_EQ(sink.called(), (std::vector<std::string>{"a", "a", "b", "b"}));
    const std::vector<std::string> first = sink.message_fields(0);
    const std::vector<std::string> second = sink.message_fields(1);
    ASSERT_EQ(first.size(), 25U);
    EXPECT_EQ(first[0], "Version: 1.4.3+18");
    EXPECT_EQ(first[24], "Upload (abi21): ✅ Uploaded to: /srv/21.apk");
    ASSERT_EQ(second.size(), 8U);
    EXPECT_EQ(second[0], "Upload (abi22): ✅ Uploaded to: /srv/22.apk");
    EXPECT_EQ(sink.message_fields(2), first);
    EXPECT_EQ(sink.message_fields(3), second);
}

// A split announcement whose second message failed at the first webhook: sent again with
// the record of what arrived, it posts only the messages that did not, and the record hears
// of each post as soon as it arrived.
TEST(SendReleaseNotification, ASecondSendingPostsOnlyTheMessagesThatDidNotArrive)
{
    WebhookSink sink;
    sink.answer_next("a", {Reply::text(204, "", ""), Reply::text(500, "down")});
    ReleaseFacts facts = sample_facts();
    facts.results.assign(30, UploadResult{"a.apk", "/srv/a.apk", std::nullopt, "arm", true, {}});
    const DiscordConfig discord = with_webhooks({sink.url("a"), sink.url("b")});
    std::vector<std::pair<std::string, std::size_t>> arrived;
    const PostRecord record{
        .posted_before =
            [&](const std::string& url, std::size_t index) {
                return std::find(arrived.begin(), arrived.end(), std::pair(url, index)) !=
                       arrived.end();
            },
        .posted = [&](const std::string& url,
                      std::size_t index) { arrived.emplace_back(url, index); },
    };

    EXPECT_THROW(send_release_notification(discord, facts, record), Error);
    EXPECT_EQ(arrived, (std::vector<std::pair<std::string, std::size_t>>{{sink.url("a"), 0}}));
    send_release_notification(discord, facts, record);
    EXPECT_EQ(sink.called(), (std::vector<std::string>{"a", "a", "a", "b", "b"}));
    EXPECT_EQ(sink.message_fields(2), sink.message_fields(1));
    EXPECT_EQ(arrived.size(), 4U);
}

}  // namespace
}  // namespace trovela
