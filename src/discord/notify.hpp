// The notification step as `notify` and `run` both take it: the commits to list, the
// announcement, and the record of the notified commit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "discord/release_message.hpp"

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

// `trovela notify --dry-run`: what `run_notify` would post, nothing sent and no commit
// recorded; fails where `run_notify` fails before posting.
void preview_notify(const Config& config, const std::string& flavor,
                    const std::optional<std::string>& results_json);

// The facts announced for `flavor` at `version` with `results`, the commits included when
// the configuration asks for them.
ReleaseFacts release_facts(const Config& config, const std::string& flavor, const Version& version,
                           std::vector<UploadResult> results);

}  // namespace trovela
