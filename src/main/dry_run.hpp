// Dry runs: what a command would do, printed in its own style, with nothing written,
// committed, started or sent. Reading files, the repository and read-only queries is fine.
#pragma once

#include "config/config.hpp"
#include "main/commands.hpp"
#include "main/run_pipeline.hpp"

namespace trovela {

// "ℹ Dry run: nothing will be changed", the first line of every dry run.
void announce_dry_run();

// `trovela upload --dry-run`: fails where the upload would fail before sending.
void preview_upload_command(const Config& config, const UploadCommand& command, bool verbose);

// The steps of the pipeline, each planned and shown instead of done, then
// "✓ Dry run completed: nothing was changed". A step that cannot be planned fails as it
// would in a real run.
void run_dry_pipeline(const Config& config, const RunRequest& request);

}  // namespace trovela
