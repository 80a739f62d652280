// The lines that close an upload: one per artifact, and the results JSON in verbose mode.
#pragma once

#include <vector>

#include "delivery/upload_result.hpp"

namespace trovela {

// Prints one line per result on standard output ("  ✓ ARCH → LINK" or "  ✗ ARCH - ERROR"),
// then, when `verbose`, "[verbose] Results: JSON" on standard error.
void report_upload_results(const std::vector<UploadResult>& results, bool verbose);
void report_upload_results(const std::vector<ServerUploadResult>& results, bool verbose);

}  // namespace trovela
