// Result lines of the upload command.
#include "upload/upload_report.hpp"

#include "core/console.hpp"
#include "core/terminal_safe.hpp"

namespace trovela {

namespace {

using console::Stream;

void print_result_line(bool success, const std::string& architecture,
                       const std::optional<std::string>& error, const std::string& shown)
{
    const std::string label = console::styled(Stream::out, fmt::fg(fmt::terminal_color::cyan),
                                              terminal_safe_line(architecture));
    if (success) {
        console::out_line("  {} {} → {}", console::check_bold(), label,
                          console::dimmed(terminal_safe_line(shown)));
        return;
    }
    console::out_line("  {} {} - {}", console::cross(), label,
                      console::styled(Stream::out, fmt::fg(fmt::terminal_color::red),
                                      terminal_safe_line(error.value_or("Unknown error"))));
}

// What a success line shows when the result has no link.
const std::string& stored_name(const UploadResult& result)
{
    return result.remote_path;
}

const std::string& stored_name(const ServerUploadResult& result)
{
    return result.remote_filename;
}

template <typename Result>
void report(const std::vector<Result>& results, bool verbose)
{
    for (const Result& result : results) {
        print_result_line(result.success, result.architecture, result.error,
                          result.download_url.value_or(stored_name(result)));
    }
    if (verbose) {
        console::err_line("[verbose] Results: {}", terminal_safe_line(results_json(results)));
    }
}

}  // namespace

void report_upload_results(const std::vector<UploadResult>& results, bool verbose)
{
    report(results, verbose);
}

void report_upload_results(const std::vector<ServerUploadResult>& results, bool verbose)
{
    report(results, verbose);
}

}  // namespace trovela
