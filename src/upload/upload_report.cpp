// Result lines of the upload command.
#include "upload/upload_report.hpp"

#include "core/console.hpp"

namespace trovela {

namespace {

using console::Stream;

void print_result_line(bool success, const std::string& architecture,
                       const std::optional<std::string>& error, const std::string& shown)
{
    const std::string label =
        console::styled(Stream::out, fmt::fg(fmt::terminal_color::cyan), architecture);
    if (success) {
        console::out_line("  {} {} → {}", console::check_bold(), label, console::dimmed(shown));
        return;
    }
    console::out_line("  {} {} - {}", console::cross(), label,
                      console::styled(Stream::out, fmt::fg(fmt::terminal_color::red),
                                      error.value_or("Unknown error")));
}

}  // namespace

void report_upload_results(const std::vector<UploadResult>& results, bool verbose)
{
    for (const UploadResult& result : results) {
        print_result_line(result.success, result.architecture, result.error,
                          result.download_url.value_or(result.remote_path));
    }
    if (verbose) {
        console::err_line("[verbose] Results: {}", results_json(results));
    }
}

void report_upload_results(const std::vector<ServerUploadResult>& results, bool verbose)
{
    for (const ServerUploadResult& result : results) {
        print_result_line(result.success, result.architecture, result.error,
                          result.download_url.value_or(result.remote_filename));
    }
    if (verbose) {
        console::err_line("[verbose] Results: {}", results_json(results));
    }
}

}  // namespace trovela
