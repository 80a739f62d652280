// Logging in to the release's destinations before anything changes: `validate --connect`
// and `run --check`.
#pragma once

#include <optional>
#include <string>

#include "config/config.hpp"
#include "main/run_pipeline.hpp"

namespace trovela {

// Which destinations to reach.
struct DestinationScope {
    bool sftp = false;
    bool release_server = false;
    bool webhooks = false;
    std::optional<std::string> channel;  // else the configured release channel
};

// Every destination the configuration names.
DestinationScope configured_destinations(const Config& config);
// The destinations `request` would send to: the upload route it takes, the webhooks when it
// notifies.
DestinationScope run_destinations(const Config& config, const RunRequest& request);

// Prints "→ Checking connections..." and a "✓" or "✗" line with the reason per destination,
// each tried even when one before failed. Throws "Failed to reach {} of {} destinations"
// when any failed.
void check_destinations(const Config& config, const DestinationScope& scope);

}  // namespace trovela
