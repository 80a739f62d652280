// Asking Discord about a webhook without posting: its connection check.
#pragma once

#include <string>

#include "delivery/connection_check.hpp"

namespace trovela {

// GETs the webhook URL, which Discord answers with the webhook's description: 2xx is fine,
// 401 and 404 mean the webhook is gone, anything else, or no answer, fails. Posts nothing.
ConnectionCheck check_webhook(const std::string& url);

}  // namespace trovela
