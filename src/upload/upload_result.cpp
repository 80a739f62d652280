// JSON form of the upload results and the conversion between the two records.
#include "upload/upload_result.hpp"

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"

namespace trovela {

namespace {

using Json = nlohmann::ordered_json;

// An empty optional becomes JSON null rather than a missing key, so every object carries the same
// keys.
template <typename Value>
Json optional_json(const std::optional<Value>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// With ordered_json, keys print in the order they are assigned here, not alphabetically.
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

// The server record calls the remote name `remote_filename` and adds `version_id` and `file_uuid`,
// each of which may be null.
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

// The `json_of` overload for the record type builds each element; the array is then printed
// compactly through `compact_json`.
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

// `remote_filename` becomes `remote_path`, and the server ids are dropped, so both routes can
// share one way of printing result lines.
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

}  // namespace trovela
