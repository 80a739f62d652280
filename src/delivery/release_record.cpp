// delivery: what the upload routes and the notification share: mappings, results, progress.
// The results file: the release record as JSON, written where the caller asked.
#include "delivery/release_record.hpp"

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/json/json_text.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"

namespace trovela {

std::string release_record_json(const ReleaseRecord& record)
{
    nlohmann::ordered_json object;
    object["project"] = record.project;
    object["flavor"] = record.flavor;
    object["version"] = record.version;
    // The one JSON form of the results, so that the file feeds `notify --results @FILE`.
    object["results"] = nlohmann::ordered_json::parse(results_json(record.results));
    object["notified"] = record.notified;
    return pretty_json(object) + "\n";
}

void write_results_file(const std::string& path, const ReleaseRecord& record)
{
    try {
        write_file_atomic(path, release_record_json(record));
    } catch (const Error& error) {
        console::err_line("Warning: Failed to write the results file {}: {}",
                          terminal_safe_line(path), terminal_safe_line(result_error_text(error)));
    }
}

}  // namespace trovela
