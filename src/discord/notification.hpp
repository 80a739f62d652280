// Posting the release announcement to the configured webhooks.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "discord/release_message.hpp"

namespace trovela {

// The JSON bodies posted to each webhook to announce `facts` (stamped `now`), in posting
// order: one while Discord's limits allow, else as `split_to_discord_limits` splits it. The
// real send and the dry run both take them from here.
std::vector<std::string> notification_bodies(const DiscordConfig& discord,
                                             const ReleaseFacts& facts,
                                             std::chrono::system_clock::time_point now);

// Builds the message for `facts` (stamped now), split where Discord's limits require it
// (`split_to_discord_limits`), and posts its messages in order to each non-empty webhook of
// `discord` in order, one at a time. A 429 answer is waited out as `webhook_retry_wait`
// says, with a line on standard error, and the message sent again, at most
// `kMaxWebhookAttempts` times in all. Stops at the first failure, leaving earlier posts
// standing: a request that does not complete (a reply body over 1 MiB included) throws
// "Failed to send Discord webhook to URL"; a 3xx, 4xx or 5xx answer throws "Discord webhook
// returned error status" over the cause `webhook_failure` gives (redirects are not followed,
// so a 3xx delivered nothing). Webhook tokens never appear in an error: URLs are shown with
// their token and query values as "***". Prints nothing else. With no usable webhook nothing
// is sent and it succeeds.
void send_release_notification(const DiscordConfig& discord, const ReleaseFacts& facts);

// What `send_release_notification` would post, with nothing sent: per non-empty webhook a
// line naming it (token masked) and each body as one line of compact JSON.
void preview_release_notification(const DiscordConfig& discord, const ReleaseFacts& facts);

}  // namespace trovela
