/*
 * Tests that release messages for Discord keep to its length and count limits. cut_to_characters
 * shortens text by code points and ends a cut with an ellipsis. split_to_discord_limits takes the
 * payload built by release_message and spreads its fields over as many messages as needed. The
 * helpers here build facts with any number of failed uploads, then check that every message and
 * text fits and that every field appears once, in order.
 */
#include "discord/message_limits.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trovela {
namespace {

TEST(CutToCharacters, CountsCodePointsAndMarksACut)
{
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abc", 3, "abc"},
        {"abcd", 3, "ab…"},
        {"📦📦📦", 3, "📦📦📦"},  // twelve bytes, three characters
        {"📦📦📦📦", 3, "📦📦…"},
        {"é" + std::string(1023, 'x'), 1024, "é" + std::string(1023, 'x')},
        {"é" + std::string(1024, 'x'), 1024, "é" + std::string(1022, 'x') + "…"},
    };
    // The ellipsis counts as one of the limit's characters, so a cut keeps limit - 1 of the text;
    // "é" is two bytes but one character.
    for (const Case& c : cases) {
        EXPECT_EQ(cut_to_characters(c.text, c.limit), c.expected) << c.text;
        EXPECT_LE(discord_length(cut_to_characters(c.text, c.limit)), c.limit);
    }
}

// Every result is a failed upload whose error is error_length letters 'e', so each result adds one
// "Error (abiN)" field.
ReleaseFacts facts_with(std::size_t results, std::size_t error_length)
{
    ReleaseFacts facts;
    facts.project_name = "WeatherNow";
    facts.version = Version{1, 4, 3, 18};
    facts.flavor = "prod";
    for (std::size_t i = 0; i < results; ++i) {
        facts.results.push_back(UploadResult{"a.apk", fmt::format("/srv/{}.apk", i), std::nullopt,
                                             fmt::format("abi{}", i), false,
                                             std::string(error_length, 'e')});
    }
    return facts;
}

std::vector<WebhookPayload> split(const ReleaseFacts& facts, const DiscordConfig& discord = {})
{
    return split_to_discord_limits(release_message(discord, facts, {}), facts.results.size());
}

// Every message holds Discord's limits; together they list every file once, in order, after
// the leading fields of the first one.
void expect_within_limits_and_complete(const std::vector<WebhookPayload>& messages,
                                       const ReleaseFacts& facts)
{
    std::vector<std::string> names;
    for (const WebhookPayload& message : messages) {
        ASSERT_LE(message.embeds.size(), kMaxEmbedsPerMessage);
        for (const Embed& embed : message.embeds) {
            EXPECT_LE(embed.fields.size(), kMaxFieldsPerEmbed);
            EXPECT_LE(embed_characters(embed), kMaxMessageCharacters);
            EXPECT_LE(discord_length(embed.title), kMaxEmbedTitleLength);
            EXPECT_LE(discord_length(embed.footer.text), kMaxFooterLength);
            // Continuation messages repeat the first message's title and timestamp.
            EXPECT_EQ(embed.title, messages[0].embeds[0].title);
            EXPECT_EQ(embed.timestamp, messages[0].embeds[0].timestamp);
            for (const EmbedField& field : embed.fields) {
                EXPECT_LE(discord_length(field.name), kMaxFieldNameLength);
                EXPECT_LE(discord_length(field.value), kMaxFieldValueLength);
                names.push_back(field.name);
            }
        }
    }
    // Only the first message carries the Version, Build and Flavor fields; one field per result
    // follows, in order.
    std::vector<std::string> expected = {"Version", "Build", "Flavor"};
    for (const UploadResult& result : facts.results) {
        expected.push_back(fmt::format("Error ({})", result.architecture));
    }
    EXPECT_EQ(names, expected);
}

TEST(SplitToDiscordLimits, AMessageThatFitsIsSentAsBuilt)
{
    const ReleaseFacts facts = facts_with(22, 200);  // 25 fields, 4,5xx characters
    const WebhookPayload built = release_message({}, facts, {});
    const std::vector<WebhookPayload> messages = split(facts);
    ASSERT_EQ(messages.size(), 1U);
    // A message within every limit comes back unchanged, down to its JSON.
    EXPECT_EQ(payload_json(messages[0]), payload_json(built));
}

TEST(SplitToDiscordLimits, SplitsByFieldCountAndByCharacters)
{
    struct Case {
        std::size_t results;
        std::size_t error_length;
        std::vector<std::size_t> fields_per_message;
    };
    const std::vector<Case> cases = {
        {23, 10, {25, 1}},       // one field too many
        {60, 10, {25, 25, 13}},  // continuation messages carry files only
        // Values cut to 1024 characters: five such fields and the rest pass 6000.
        {9, 5000, {8, 4}},
    };
    // With nine errors cut to 1024 characters, the first message takes the three leading fields
    // and five errors, and the other four follow in a second one.
    for (const Case& c : cases) {
        const ReleaseFacts facts = facts_with(c.results, c.error_length);
        const std::vector<WebhookPayload> messages = split(facts);
        std::vector<std::size_t> sizes;
        for (const WebhookPayload& message : messages) {
            sizes.push_back(message.embeds.at(0).fields.size());
        }
        EXPECT_EQ(sizes, c.fields_per_message) << c.results;
        expect_within_limits_and_complete(messages, facts);
    }
}

TEST(SplitToDiscordLimits, CutsOverLongTextsAtTheirLimits)
{
    DiscordConfig discord;
    // Each text goes over its own limit: the title and field names 256 characters, field values
    // 1024, the footer kMaxFooterLength.
    discord.embed_title = std::string(300, 'T');
    ReleaseFacts facts = facts_with(3, 2000);
    facts.project_name = std::string(3000, 'P');
    facts.flavor = std::string(2000, 'f');
    facts.results[0].architecture = std::string(300, 'a');
    const std::vector<WebhookPayload> messages = split(facts, discord);
    const Embed& first = messages.at(0).embeds.at(0);
    // Cut to 256 characters: 255 of the title and the ellipsis.
    EXPECT_EQ(first.title, std::string(255, 'T') + "…");
    EXPECT_EQ(discord_length(first.footer.text), kMaxFooterLength);
    // The footer holds the project name, cut at its end.
    EXPECT_THAT(first.footer.text, ::testing::EndsWith("P…"));
    // The third field is the flavor, shown upper-case and cut to 1024 characters.
    EXPECT_EQ(first.fields.at(2).value, std::string(1023, 'F') + "…");
    // The prefix "Error (" counts too: 7 + 248 + 1 = 256, and the closing parenthesis is cut off.
    EXPECT_EQ(first.fields.at(3).name, "Error (" + std::string(248, 'a') + "…");
    // The value starts with "❌ ", two characters, which leaves 1021 letters before the ellipsis.
    EXPECT_EQ(first.fields.at(3).value, "❌ " + std::string(1021, 'e') + "…");
    for (const WebhookPayload& message : messages) {
        EXPECT_LE(embed_characters(message.embeds.at(0)), kMaxMessageCharacters);
    }
}

}  // namespace
}  // namespace trovela
