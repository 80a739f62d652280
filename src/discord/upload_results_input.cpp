// The strict reader of upload results in their JSON form.
#include "discord/upload_results_input.hpp"

#include <fmt/format.h>

#include <string>

#include "core/error.hpp"
#include "core/strict_json.hpp"

namespace trovela {

namespace {

// The members in the order of the record, which is also the positional form's order.
const std::vector<std::string_view> kResultMembers = {
    "local_path", "remote_path", "download_url", "architecture", "success", "error",
};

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

}  // namespace

std::vector<UploadResult> parse_upload_results(std::string_view json_text)
{
    const nlohmann::json value = parse_strict_json(json_text);
    if (!value.is_array()) {
        throw Error(fmt::format("the top-level value must be an array, found {}",
                                describe_json_value(value)));
    }
    std::vector<UploadResult> results;
    results.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        results.push_back(read_result(value[i], json_element_path("", i)));
    }
    return results;
}

}  // namespace trovela
