// The release announcement: one embed with the version, the flavor, the recent changes and
// a field per uploaded file, and its JSON body.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "delivery/upload_result.hpp"
#include "version/version.hpp"

namespace trovela {

// At most this many commit summaries are listed; longer summaries are cut.
inline constexpr std::size_t kMaxChangeLines = 10;
inline constexpr std::size_t kLongestWholeSummary = 80;  // bytes
inline constexpr std::size_t kCutSummaryLength = 77;     // bytes

struct EmbedField {
    std::string name;
    std::string value;
    bool is_inline = false;
};

struct EmbedFooter {
    std::string text;
};

struct Embed {
    std::string title;
    std::uint32_t color = 0;
    std::vector<EmbedField> fields;
    std::string timestamp;
    EmbedFooter footer;
};

struct WebhookPayload {
    std::vector<Embed> embeds;
};

// What is announced.
struct ReleaseFacts {
    std::string project_name;
    Version version;
    std::string flavor;
    std::vector<UploadResult> results;
    std::optional<std::vector<std::string>> commits;  // newest first
};

// The message for `facts`, titled and coloured by `discord`, stamped with `now`.
WebhookPayload release_message(const DiscordConfig& discord, const ReleaseFacts& facts,
                               std::chrono::system_clock::time_point now);

// The body as sent: compact JSON with the keys in record order, non-ASCII text as it is.
std::string payload_json(const WebhookPayload& payload);

// The "Changes" value: a bullet line per summary of the first ten (each cut to 77 bytes when
// longer than 80, never inside a character), then "... and N more" when there are more.
std::string changes_text(const std::vector<std::string>& summaries);

// "2024-05-01T12:34:56.789Z": UTC with milliseconds.
std::string utc_timestamp(std::chrono::system_clock::time_point time);

}  // namespace trovela
