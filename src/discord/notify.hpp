// The notification step as `notify` and `run` both take it: the commits to list, the
// announcement, and the record of the notified commit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"

namespace trovela {

// The commits since the last notification when the `discord` section asks for them and a
// `git` section names the build cache; nothing when either is missing or git cannot tell.
std::optional<std::vector<std::string>> commits_to_announce(const Config& config);

// Records HEAD as notified when the `git` section is enabled and a repository is found;
// a failure to record is ignored (the next notification lists the same commits again).
void remember_notified_commit(const Config& config);

// `trovela notify`: announces the current version of the project for `flavor` with the
// upload results given as JSON text in `results_json` (none: no result fields).
void run_notify(const Config& config, const std::string& flavor,
                const std::optional<std::string>& results_json);

}  // namespace trovela
