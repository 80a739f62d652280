// The per-artifact outcomes of an upload and their JSON form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovela {

class Error;

// One artifact of an SFTP upload. This is also the form `notify --results` reads.
struct UploadResult {
    std::string local_path;
    std::string remote_path;
    std::optional<std::string> download_url;  // only on success, with a base URL configured
    std::string architecture;
    bool success = false;
    std::optional<std::string> error;  // only on failure
};

// Told each file's result as soon as that file is done, before the next one starts, so that
// what was delivered is known even when the run ends half-way.
using UploadResultCallback = std::function<void(const UploadResult&)>;

// One artifact of a release-server upload.
struct ServerUploadResult {
    std::string local_path;
    std::string remote_filename;
    std::optional<std::string> download_url;  // only on success
    std::string architecture;
    std::optional<std::uint64_t> version_id;  // only on success
    std::optional<std::string> file_uuid;     // only on success
    bool success = false;
    std::optional<std::string> error;  // only on failure
};

// The compact JSON array of the results: objects with the record's keys in field order,
// null for an absent value. Bytes that are not UTF-8 (a path can hold any) become U+FFFD.
std::string results_json(const std::vector<UploadResult>& results);
std::string results_json(const std::vector<ServerUploadResult>& results);

// Reads upload results back from that JSON form (as `notify --results` takes them). Each
// element is an object with the members `local_path`, `remote_path`, `architecture`
// (strings), `success` (boolean), and optionally `download_url` and `error` (string or null),
// other members being ignored; or an array of those six values in that order. Throws Error
// with the reader's message naming the faulty place ("missing member '[1].architecture'",
// "duplicate member '[0].success'", ...).
std::vector<UploadResult> parse_upload_results(std::string_view json_text);

// The error text a failed result carries: the whole chain on one line, "top: cause: cause",
// so that the reason below the top message (the system's text for a file, the server's
// answer) is kept.
std::string result_error_text(const Error& error);

// The release-server outcome in the common form, the one conversion between the two records:
// `remote_filename` becomes `remote_path`; the server's ids are dropped.
UploadResult to_upload_result(const ServerUploadResult& result);
std::vector<UploadResult> to_upload_results(const std::vector<ServerUploadResult>& results);

}  // namespace trovela
