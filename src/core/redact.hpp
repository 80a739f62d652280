// Hiding secrets (API keys, webhook tokens, URL passwords) in texts meant for people.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trovela {

// What a hidden secret is shown as.
inline constexpr std::string_view kRedacted = "***";

// `text` with every occurrence of each non-empty entry of `secrets` replaced by "***". Longer
// secrets are replaced first, so a secret that contains another one is hidden whole.
std::string redact_secrets(std::string_view text, const std::vector<std::string>& secrets);

// The token of a webhook URL such as "https://host/api/webhooks/ID/TOKEN": the last non-empty
// segment of its path. Text without a "scheme://" start is all path, so a bare token is its own
// token. Empty when the URL has no path.
std::string_view webhook_token(std::string_view url);

// `url` as it may be shown: its webhook token replaced by "***" (".../webhooks/ID/***"), and
// the user information of "scheme://user:password@host" replaced by "***" as well.
std::string mask_webhook_url(std::string_view url);

// `url` with the user information of "scheme://user:password@host" replaced by "***"; the
// rest is kept.
std::string mask_url_credentials(std::string_view url);

}  // namespace trovela
