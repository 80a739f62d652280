// Cutting and splitting the announcement so that Discord takes every message.
#include "discord/message_limits.hpp"

#include <algorithm>

#include "core/text/text.hpp"

namespace trovela {

namespace {

Embed within_text_limits(Embed embed)
{
    // Every text is cut to its own limit before anything is counted, so the per-message total
    // below measures what is actually sent.
    embed.title = cut_to_characters(embed.title, kMaxEmbedTitleLength);
    embed.footer.text = cut_to_characters(embed.footer.text, kMaxFooterLength);
    for (EmbedField& field : embed.fields) {
        field.name = cut_to_characters(field.name, kMaxFieldNameLength);
        field.value = cut_to_characters(field.value, kMaxFieldValueLength);
    }
    return embed;
}

std::size_t field_characters(const EmbedField& field)
{
    return discord_length(field.name) + discord_length(field.value);
}

// Room needs both checks: fewer than 25 fields, and a total that stays at or under 6000 once this
// field's name and value are added.
bool has_room_for(const Embed& embed, std::size_t characters, const EmbedField& field)
{
    return embed.fields.size() < kMaxFieldsPerEmbed &&
           characters + field_characters(field) <= kMaxMessageCharacters;
}

}  // namespace

std::size_t discord_length(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Every byte except a UTF-8 continuation byte (10xxxxxx) starts a code point. So "é" (two
        // bytes) counts as 1, and a four-byte emoji also counts as 1.
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

std::string cut_to_characters(std::string_view text, std::size_t limit)
{
    if (discord_length(text) <= limit) {
        return std::string(text);
    }
    // "…" is one character, so the result has exactly `limit` characters. For example, a
    // 300-character title with limit 256 becomes 255 characters plus "…".
    return std::string(utf8_prefix_characters(text, limit - 1)) + "…";
}

std::size_t embed_characters(const Embed& embed)
{
    std::size_t characters = discord_length(embed.title) + discord_length(embed.footer.text);
    for (const EmbedField& field : embed.fields) {
        characters += field_characters(field);
    }
    return characters;
}

std::vector<WebhookPayload> split_to_discord_limits(const WebhookPayload& message,
                                                    std::size_t result_fields)
{
    std::vector<WebhookPayload> messages;
    for (const Embed& original : message.embeds) {
        Embed whole = within_text_limits(original);
        // When the cut embed already fits, it goes out as a single message unchanged.
        if (whole.fields.size() <= kMaxFieldsPerEmbed &&
            embed_characters(whole) <= kMaxMessageCharacters) {
            messages.push_back(WebhookPayload{.embeds = {std::move(whole)}});
            continue;
        }
        // `leading` is the count of fields before the file fields. For example, 30 fields with 20
        // result fields gives 10; a larger result_fields is clamped, giving 0.
        const std::size_t leading =
            whole.fields.size() - std::min(result_fields, whole.fields.size());
        // The first embed keeps the title, footer and leading fields, and then takes file fields
        // while they fit.
        Embed current = whole;
        current.fields.resize(leading);
        std::size_t characters = embed_characters(current);
        std::size_t fixed = leading;  // the fields of `current` that list no file
        for (std::size_t i = leading; i < whole.fields.size(); ++i) {
            const EmbedField& field = whole.fields[i];
            // A field always goes into an embed that holds no file yet: with the title,
            // footer and leading fields at their limits there is still room for one.
            if (current.fields.size() > fixed && !has_room_for(current, characters, field)) {
                messages.push_back(WebhookPayload{.embeds = {std::move(current)}});
                // A later embed copies the title, colour, timestamp and footer but has no leading
                // fields, so `fixed` drops to 0.
                current = whole;
                current.fields.clear();
                characters = embed_characters(current);
                fixed = 0;
            }
            current.fields.push_back(field);
            characters += field_characters(field);
        }
        // The last embed is always pushed, even when it holds only leading fields because
        // result_fields is 0.
        messages.push_back(WebhookPayload{.embeds = {std::move(current)}});
    }
    return messages;
}

}  // namespace trovela
