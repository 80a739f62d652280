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

// The secret parts of a webhook URL, the ones `mask_webhook_url` hides: the token (with and
// without a "/github" after it), the query values and the user information. For hiding them
// in texts that may quote them (a library's error message); empty parts are left out, and so
// are query values of fewer than 8 characters ("true", "1"), which no token is.
std::vector<std::string> webhook_secrets(std::string_view url);

// `url` as it may be shown, with its secrets replaced by "***": the user information of
// "scheme://user:password@host"; everything after "/webhooks/ID/" in the path (the token,
// and a "/github" or "/slack" after it), or without such a path its last non-empty segment;
// and every query value (a query item without "=" counts as a value). Trailing slashes of
// the path and a "#fragment" are kept. Text without a "scheme://" start is all path and
// query, so a bare token is hidden whole.
std::string mask_webhook_url(std::string_view url);

// `url` with the user information of "scheme://user:password@host" replaced by "***"; the
// rest is kept.
std::string mask_url_credentials(std::string_view url);

}  // namespace trovela
