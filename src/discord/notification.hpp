// Posting the release announcement to the configured webhooks.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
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

// A digest of the announcement of `facts` that leaves its time stamp aside: the same for the
// same messages posted at another time, another as soon as one word differs.
std::string notification_digest(const DiscordConfig& discord, const ReleaseFacts& facts);

// Where an announcement already arrived, and who hears of each post as soon as it arrived, so
// that a release finished later posts only what is missing. Either may be empty.
struct PostRecord {
    // Whether message `index` of the announcement reached the webhook `url` before: it is
    // not posted again.
    std::function<bool(const std::string& url, std::size_t index)> posted_before;
    // Message `index` reached `url`.
    std::function<void(const std::string& url, std::size_t index)> posted;
};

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
// is sent and it succeeds. A message `record` says arrived before is skipped; `record` hears
// of each one posted.
void send_release_notification(const DiscordConfig& discord, const ReleaseFacts& facts,
                               const PostRecord& record = {});

// What `send_release_notification` would post, with nothing sent: per non-empty webhook a
// line naming it (token masked) and each body as one line of compact JSON.
void preview_release_notification(const DiscordConfig& discord, const ReleaseFacts& facts);

}  // namespace trovela
