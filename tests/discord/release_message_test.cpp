#include "discord/release_message.hpp"

#include <gtest/gtest.h>

namespace trovela {
namespace {

using namespace std::chrono;

const system_clock::time_point kNoon = sys_days{2024y / May / 1} + 12h + 34min + 56s + 789ms;

UploadResult result(std::string architecture, bool success,
                    std::optional<std::string> download_url = std::nullopt,
                    std::optional<std::string> error = std::nullopt)
{
    return UploadResult{
        .local_path = "build/app-" + architecture + ".apk",
        .remote_path = "/srv/releases/app-" + architecture + ".apk",
        .download_url = std::move(download_url),
        .architecture = std::move(architecture),
        .success = success,
        .error = std::move(error),
    };
}

TEST(ReleaseMessage, BodyHoldsEveryFieldInOrderAsCompactJson)
{
    DiscordConfig discord;
    discord.embed_title = "Neue Version \"Blitz\"";
    discord.embed_color = 0xFF8800;
    ReleaseFacts facts;
    facts.project_name = "WeatherNow";
    facts.version = Version{1, 4, 3, 18};
    facts.flavor = "prod";
    facts.commits = std::vector<std::string>{"Fix crash", "Add café widget"};
    facts.results = {
        result("arm64-v8a", true, "https://dl.example.com/a.apk"),
        result("x86_64", true, ""),
        result("armeabi-v7a", true),
        result("universal", false, std::nullopt, "Permission denied\n(remote)"),
        result("x86", false),
    };
    EXPECT_EQ(
        payload_json(release_message(discord, facts, kNoon)),
        R"j({"embeds":[{"title":"Neue Version \"Blitz\"","color":16746496,"fields":[)j"
        R"j({"name":"Version","value":"1.4.3+18","inline":true},)j"
        R"j({"name":"Build","value":"18","inline":true},)j"
        R"j({"name":"Flavor","value":"PROD","inline":true},)j"
        R"j({"name":"Changes","value":"• Fix crash\n• Add café widget","inline":false},)j"
        R"j({"name":"Download (arm64-v8a)","value":"[📦 Download APK](https://dl.example.com/a.apk)","inline":false},)j"
        R"j({"name":"Download (x86_64)","value":"[📦 Download APK]()","inline":false},)j"
        R"j({"name":"Upload (armeabi-v7a)","value":"✅ Uploaded to: /srv/releases/app-armeabi-v7a.apk","inline":false},)j"
        R"j({"name":"Error (universal)","value":"❌ Permission denied\n(remote)","inline":false},)j"
        R"j({"name":"Error (x86)","value":"❌ Unknown error","inline":false}],)j"
        R"j("timestamp":"2024-05-01T12:34:56.789Z","footer":{"text":"trovela • WeatherNow"}}]})j");
}

TEST(ReleaseMessage, LinksOnlyPlainHttpUrls)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://dl.example.com/files/app-1.0.apk?sig=a%20b&x=[1]", true},
        {"HTTP://dl.example.com/a.apk", true},
        {"https://dl.example.com/a b.apk", false},
        {"https://dl.example.com/a.apk) [📦 Mirror](https://evil.example", false},
        {"https://dl.example.com/<a>.apk", false},
        {"https://dl.example.com/]0;x.apk", false},
        {"https://dl.example.com/cafÃ©.apk", false},
        {"javascript:alert(1)", false},
        {"ftp://dl.example.com/a.apk", false},
    };
    for (const auto& [url, linked] : cases) {
        ReleaseFacts facts;
        facts.results = {result("x86", true, url)};
        const EmbedField field =
            release_message(DiscordConfig{}, facts, kNoon).embeds[0].fields.back();
        if (linked) {
            EXPECT_EQ(field.name, "Download (x86)") << url;
            EXPECT_EQ(field.value, "[📦 Download APK](" + url + ")");
        } else {
            EXPECT_EQ(field.name, "Upload (x86)") << url;
            EXPECT_EQ(field.value, "✅ Uploaded to: /srv/releases/app-x86.apk");
        }
    }
}

TEST(ReleaseMessage, OmitsBuildAndChangesWhenThereAreNone)
{
    ReleaseFacts facts;
    facts.project_name = "Tool";
    facts.version = Version{0, 4, 2, std::nullopt};
    facts.flavor = "staging";
    for (const auto& commits : {std::optional<std::vector<std::string>>{},
                                std::optional<std::vector<std::string>>{std::in_place}}) {
        facts.commits = commits;
        EXPECT_EQ(
            payload_json(release_message(DiscordConfig{}, facts, kNoon)),
            R"j({"embeds":[{"title":"Build Uploaded!","color":3066993,"fields":[)j"
            R"j({"name":"Version","value":"0.4.2","inline":true},)j"
            R"j({"name":"Flavor","value":"STAGING","inline":true}],)j"
            R"j("timestamp":"2024-05-01T12:34:56.789Z","footer":{"text":"trovela • Tool"}}]})j");
    }
}

TEST(ReleaseMessage, ChangesListTenSummariesCutAt77BytesAndCountTheRest)
{
    std::vector<std::string> summaries;
    for (int i = 1; i <= 10; ++i) {
        summaries.push_back("change " + std::to_string(i));
    }
    std::string ten;
    for (int i = 1; i <= 10; ++i) {
        ten += (i > 1 ? "\n• change " : "• change ") + std::to_string(i);
    }
    EXPECT_EQ(changes_text(summaries), ten);
    summaries.push_back("change 11");
    EXPECT_EQ(changes_text(summaries), ten + "\n... and 1 more");
    summaries.resize(50, "later");
    EXPECT_EQ(changes_text(summaries), ten + "\n... and 40 more");

    const std::string x76(76, 'x');
    const std::vector<std::pair<std::string, std::string>> cuts = {
        {std::string(80, 'a'), std::string(80, 'a')},
        {std::string(81, 'a'), std::string(77, 'a')},
        {std::string(200, 'a'), std::string(77, 'a')},
        // "é" takes bytes 77 and 78 (counting from 1): it is dropped whole, not split.
        {x76 + "é" + std::string(10, 'y'), x76},
        // "€" takes bytes 76 to 78.
        {std::string(75, 'x') + "€" + std::string(10, 'y'), std::string(75, 'x')},
        // "é" takes bytes 76 and 77: it fits.
        {std::string(75, 'x') + "é" + std::string(10, 'y'), std::string(75, 'x') + "é"},
    };
    for (const auto& [summary, line] : cuts) {
        EXPECT_EQ(changes_text({summary}), "• " + line) << summary;
    }
}

TEST(ReleaseMessage, TimestampIsUtcWithThreeDigitsOfMilliseconds)
{
    EXPECT_EQ(utc_timestamp(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(utc_timestamp(sys_days{2023y / December / 31} + 23h + 59min + 59s + 5ms +
                            microseconds(999)),
              "2023-12-31T23:59:59.005Z");
    EXPECT_EQ(utc_timestamp(kNoon), "2024-05-01T12:34:56.789Z");
}

}  // namespace
}  // namespace trovela
