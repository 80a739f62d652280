// Keeping a release announcement within the limits Discord documents for one webhook
// message, splitting it into several messages where one cannot hold every file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discord/release_message.hpp"

namespace trovela {

// Discord refuses a message that breaks any of these; lengths are in characters.
inline constexpr std::size_t kMaxEmbedsPerMessage = 10;
inline constexpr std::size_t kMaxEmbedTitleLength = 256;
inline constexpr std::size_t kMaxFieldsPerEmbed = 25;
inline constexpr std::size_t kMaxFieldNameLength = 256;
inline constexpr std::size_t kMaxFieldValueLength = 1024;
inline constexpr std::size_t kMaxFooterLength = 2048;
inline constexpr std::size_t kMaxMessageCharacters = 6000;

// The length of `text` as Discord counts it: Unicode code points of the UTF-8 text.
std::size_t discord_length(std::string_view text);

// `text` when it has at most `limit` characters, else its first `limit - 1` characters and
// "…" (never cut inside a character).
std::string cut_to_characters(std::string_view text, std::size_t limit);

// The characters of `embed` that count towards the per-message total: title, footer and
// every field's name and value.
std::size_t embed_characters(const Embed& embed);

// `message` (one embed whose last `result_fields` fields list the uploaded files) as one or
// more messages that each hold Discord's limits, to be posted in order. Over-long texts are
// cut first. The first message is `message` itself while it fits; otherwise it keeps the
// leading fields and as many file fields as fit, and each later message carries the next
// file fields in an embed of the same title, colour, timestamp and footer.
std::vector<WebhookPayload> split_to_discord_limits(const WebhookPayload& message,
                                                    std::size_t result_fields);

}  // namespace trovela
