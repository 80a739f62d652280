#include "core/net/redact.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(MaskWebhookUrl, HidesTheTokenQueryValuesAndAnyPassword)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://discord.com/api/webhooks/123456/AbC-dEf_9",
         "https://discord.com/api/webhooks/123456/***"},
        {"https://discord.com/api/webhooks/123/tok/", "https://discord.com/api/webhooks/123/***/"},
        {"https://discord.com/api/webhooks/123/tok/github",
         "https://discord.com/api/webhooks/123/***"},
        {"https://discord.com/api/webhooks/123/tok/slack?wait=true",
         "https://discord.com/api/webhooks/123/***?wait=***"},
        {"https://discord.com/api/webhooks/123/tok?wait=true&thread_id=9#x",
         "https://discord.com/api/webhooks/123/***?wait=***&thread_id=***#x"},
        {"https://discord.com/api/webhooks/123", "https://discord.com/api/webhooks/***"},
        {"https://hooks.example/notify?token=s3cr3t&&flag",
         "https://hooks.example/***?token=***&&***"},
        {"https://hooks.example/?token=", "https://hooks.example/?token="},
        {"http://user:pw@127.0.0.1:8080/hook/tok", "http://***@127.0.0.1:8080/hook/***"},
        {"https://host", "https://host"},
        {"https://host/", "https://host/"},
        {"discord.com/api/webhooks/1/tok", "discord.com/api/webhooks/1/***"},
        {"/api/webhooks/1/tok/github", "/api/webhooks/1/***"},
        {"just-a-token", "***"},
        {"", ""},
    };
    for (const auto& [url, masked] : cases) {
        EXPECT_EQ(mask_webhook_url(url), masked) << url;
    }
    EXPECT_EQ(webhook_secrets("https://u:p@h/api/webhooks/1/tok/github?wait=true"),
              (std::vector<std::string>{"u:p", "tok/github", "tok"}));
    // A short query value is no token, and hunting for it would blank "1" out of every port.
    EXPECT_EQ(webhook_secrets("https://h/api/webhooks/1/tok?thread_id=1&token=s3cr3t-t0ken"),
              (std::vector<std::string>{"tok", "s3cr3t-t0ken"}));
    EXPECT_EQ(webhook_secrets("https://host"), std::vector<std::string>{});
    EXPECT_EQ(mask_url_credentials("https://u:p@h/a/b"), "https://***@h/a/b");
    EXPECT_EQ(mask_url_credentials("https://h/a@b"), "https://h/a@b");
}

TEST(RedactSecrets, HidesEveryOccurrenceLongestFirst)
{
    EXPECT_EQ(redact_secrets("key abc, again abc", {"abc"}), "key ***, again ***");
    EXPECT_EQ(redact_secrets("token abcdef", {"abc", "abcdef"}), "token ***");
    EXPECT_EQ(redact_secrets("nothing to hide", {"", "zzz"}), "nothing to hide");
}

}  // namespace
}  // namespace trovela
