// Building the release announcement and its JSON body.
#include "discord/release_message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>

#include "core/json/json_text.hpp"
#include "core/text/case_mapping.hpp"
#include "core/text/text.hpp"

namespace trovela {

namespace {

using Json = nlohmann::ordered_json;

// `summary` cut to its first 77 bytes when it is longer than 80, moved back to the start of
// a character when byte 77 falls inside one.
std::string_view change_line(std::string_view summary)
{
    return summary.size() <= kLongestWholeSummary ? summary
                                                  : utf8_prefix(summary, kCutSummaryLength);
}

// Whether `url` can be the target of a Markdown link as it is: an http(s) URL of printable
// ASCII without spaces, parentheses or angle brackets, so that it can neither end the link
// early nor carry a link of its own. An empty URL gives an empty, harmless target.
bool is_plain_link_target(std::string_view url)
{
    if (url.empty()) {
        return true;
    }
    if (!starts_with_ignoring_case(url, "http://") && !starts_with_ignoring_case(url, "https://")) {
        return false;
    }
    return std::all_of(url.begin(), url.end(), [](char c) {
        return c > 0x20 && c < 0x7F && c != '(' && c != ')' && c != '<' && c != '>';
    });
}

EmbedField result_field(const UploadResult& result)
{
    if (!result.success) {
        return {fmt::format("Error ({})", result.architecture),
                fmt::format("❌ {}", result.error.value_or("Unknown error")), false};
    }
    // A link the server formed oddly is left out; the stored name still says what arrived.
    if (result.download_url && is_plain_link_target(*result.download_url)) {
        return {fmt::format("Download ({})", result.architecture),
                fmt::format("[📦 Download APK]({})", *result.download_url), false};
    }
    return {fmt::format("Upload ({})", result.architecture),
            fmt::format("✅ Uploaded to: {}", result.remote_path), false};
}

}  // namespace

std::string changes_text(const std::vector<std::string>& summaries)
{
    std::string text;
    const size_t shown = std::min(summaries.size(), kMaxChangeLines);
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += "• ";
        text += change_line(summaries[i]);
    }
    if (summaries.size() > kMaxChangeLines) {
        text += fmt::format("\n... and {} more", summaries.size() - kMaxChangeLines);
    }
    return text;
}

std::string utc_timestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto millis = duration_cast<milliseconds>(time - seconds).count();
    const std::time_t whole = system_clock::to_time_t(seconds);
    std::tm parts{};
    ::gmtime_r(&whole, &parts);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", parts.tm_year + 1900,
                       parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                       millis);
}

WebhookPayload release_message(const DiscordConfig& discord, const ReleaseFacts& facts,
                               std::chrono::system_clock::time_point now)
{
    std::vector<EmbedField> fields;
    fields.push_back({"Version", version_text(facts.version), true});
    if (facts.version.build) {
        fields.push_back({"Build", std::to_string(*facts.version.build), true});
    }
    fields.push_back({"Flavor", to_uppercase(facts.flavor), true});
    if (facts.commits && !facts.commits->empty()) {
        fields.push_back({"Changes", changes_text(*facts.commits), false});
    }
    for (const UploadResult& result : facts.results) {
        fields.push_back(result_field(result));
    }
    Embed embed{
        .title = discord.embed_title,
        .color = discord.embed_color,
        .fields = std::move(fields),
        .timestamp = utc_timestamp(now),
        .footer = {fmt::format("trovela • {}", facts.project_name)},
    };
    return WebhookPayload{.embeds = {std::move(embed)}};
}

std::string payload_json(const WebhookPayload& payload)
{
    Json embeds = Json::array();
    for (const Embed& embed : payload.embeds) {
        Json fields = Json::array();
        for (const EmbedField& field : embed.fields) {
            Json object;
            object["name"] = field.name;
            object["value"] = field.value;
            object["inline"] = field.is_inline;
            fields.push_back(std::move(object));
        }
        Json object;
        object["title"] = embed.title;
        object["color"] = embed.color;
        object["fields"] = std::move(fields);
        object["timestamp"] = embed.timestamp;
        object["footer"] = Json{{"text", embed.footer.text}};
        embeds.push_back(std::move(object));
    }
    Json body;
    body["embeds"] = std::move(embeds);
    // Text that is not UTF-8 (a flavor typed on the command line) becomes U+FFFD.
    return compact_json(body);
}

}  // namespace trovela
