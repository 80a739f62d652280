// Asking the release server a read-only question with the API key: its connection check.
#pragma once

#include <optional>
#include <string>

#include "config/config.hpp"
#include "delivery/connection_check.hpp"

namespace trovela {

// Sends the sync step's latest-version query for the project's bundle id and `channel`
// (else the configured one). 2xx and 404 ("no version yet") are fine; 401 and 403 mean the
// key was refused; anything else, or no answer, fails. The configuration must have a
// `stowline` section.
ConnectionCheck check_release_server(const Config& config,
                                     const std::optional<std::string>& channel);

}  // namespace trovela
