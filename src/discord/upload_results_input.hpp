// Reading upload results given as JSON text, as `upload --verbose` prints them.
#pragma once

#include <string_view>
#include <vector>

#include "upload/upload_result.hpp"

namespace trovela {

// Parses a JSON array of upload results. Each element is an object with the members
// `local_path`, `remote_path`, `architecture` (strings), `success` (boolean), and optionally
// `download_url` and `error` (string or null), other members being ignored; or an array of
// those six values in that order. Throws Error with the reader's message naming the faulty
// place ("missing member '[1].architecture'", "duplicate member '[0].success'", ...).
std::vector<UploadResult> parse_upload_results(std::string_view json_text);

}  // namespace trovela
