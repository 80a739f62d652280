// JSON form of the upload results (written and read back) and the conversion between the
// two records.
#include "delivery/upload_result.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/json/json_text.hpp"
#include "core/json/strict_json.hpp"

namespace trovela {

namespace {

using Json = nlohmann::ordered_json;

// An empty optional becomes JSON null, so every member is written whether or not it has a value; a
// value that is set goes through nlohmann's own conversion for its type.
template <typename Value>
Json optional_json(const std::optional<Value>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Keys are inserted in the record's field order, and the ordered_json alias keeps insertion order
// when dumped, so the text reads local_path, remote_path, download_url, architecture, success,
// error.
Json json_of(const UploadResult& result)
{
    Json object;
    object["local_path"] = result.local_path;
    object["remote_path"] = result.remote_path;
    object["download_url"] = optional_json(result.download_url);
    object["architecture"] = result.architecture;
    object["success"] = result.success;
    object["error"] = optional_json(result.error);
    return object;
}

// Writes the release-server layout, with version_id and file_uuid (null unless set) between
// architecture and success. `remote_filename` keeps its own key here; only to_upload_result
// renames it.
Json json_of(const ServerUploadResult& result)
{
    Json object;
    object["local_path"] = result.local_path;
    object["remote_filename"] = result.remote_filename;
    object["download_url"] = optional_json(result.download_url);
    object["architecture"] = result.architecture;
    object["version_id"] = optional_json(result.version_id);
    object["file_uuid"] = optional_json(result.file_uuid);
    object["success"] = result.success;
    object["error"] = optional_json(result.error);
    return object;
}

// The members in the order of the record, which is also the positional form's order.
const std::vector<std::string_view> kResultMembers = {
    "local_path", "remote_path", "download_url", "architecture", "success", "error",
};

// `path` names this element in error messages, such as "[1]". The member list lets JsonRecord
// match an array element by position, in the order of kResultMembers. The optional readers accept
// null for a missing URL or error.
UploadResult read_result(const nlohmann::json& value, std::string path)
{
    const JsonRecord record(value, std::move(path), kResultMembers);
    return UploadResult{
        .local_path = record.required_string("local_path"),
        .remote_path = record.required_string("remote_path"),
        .download_url = record.optional_string("download_url"),
        .architecture = record.required_string("architecture"),
        .success = record.required_bool("success"),
        .error = record.optional_string("error"),
    };
}

// Both results_json overloads share this; overload resolution on json_of picks the layout for the
// record type. Elements keep the vector's order.
template <typename Result>
std::string compact_array(const std::vector<Result>& results)
{
    Json array = Json::array();
    for (const Result& result : results) {
        array.push_back(json_of(result));
    }
    return compact_json(array);
}

}  // namespace

std::string results_json(const std::vector<UploadResult>& results)
{
    return compact_array(results);
}

std::string results_json(const std::vector<ServerUploadResult>& results)
{
    return compact_array(results);
}

std::vector<UploadResult> parse_upload_results(std::string_view json_text)
{
    const nlohmann::json value = parse_strict_json(json_text);
    // Any other top-level value, such as a single object, is refused before any element is read,
    // and the message names the kind of value found.
    if (!value.is_array()) {
        throw Error(fmt::format("the top-level value must be an array, found {}",
                                describe_json_value(value)));
    }
    std::vector<UploadResult> results;
    results.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Each element is read with its index as the path, so a fault in the second element is
        // reported under "[1]". The first faulty element throws, and no partial list is returned.
        results.push_back(read_result(value[i], json_element_path("", i)));
    }
    return results;
}

std::string result_error_text(const Error& error)
{
    // Joins every message in the chain, top first, with ": ". For example, a chain of "Upload
    // failed" over "Permission denied" gives "Upload failed: Permission denied".
    return fmt::format("{}", fmt::join(error.chain(), ": "));
}

UploadResult to_upload_result(const ServerUploadResult& result)
{
    return UploadResult{
        .local_path = result.local_path,
        .remote_path = result.remote_filename,
        .download_url = result.download_url,
        .architecture = result.architecture,
        .success = result.success,
        .error = result.error,
    };
}

// Converts element by element, so the result has the same size and order as the input.
std::vector<UploadResult> to_upload_results(const std::vector<ServerUploadResult>& results)
{
    std::vector<UploadResult> converted;
    converted.reserve(results.size());
    for (const ServerUploadResult& result : results) {
        converted.push_back(to_upload_result(result));
    }
    return converted;
}

}  // namespace trovela
