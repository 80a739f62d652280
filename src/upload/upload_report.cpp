// Result lines of the upload command.
#include "upload/upload_report.hpp"

#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"

namespace trovela {

namespace {

using console::Stream;

// "  ✓ ARCH → LINK" (the stored name without a link) or "  ✗ ARCH - ERROR".
void print_result_line(const UploadResult& result)
{
    const std::string label = console::styled(Stream::out, fmt::fg(fmt::terminal_color::cyan),
                                              terminal_safe_line(result.architecture));
    if (result.success) {
        const std::string shown = result.download_url.value_or(result.remote_path);
        console::out_line("  {} {} → {}", console::check_bold(), label,
                          console::dimmed(terminal_safe_line(shown)));
        return;
    }
    console::out_line("  {} {} - {}", console::cross(), label,
                      console::styled(Stream::out, fmt::fg(fmt::terminal_color::red),
                                      terminal_safe_line(result.error.value_or("Unknown error"))));
}

void print_result_lines(const std::vector<UploadResult>& results)
{
    for (const UploadResult& result : results) {
        print_result_line(result);
    }
}

// The results as JSON in the record form the route returned, the release server's ids included.
template <typename Result>
void print_verbose_results(const std::vector<Result>& results, bool verbose)
{
    if (verbose) {
        console::err_line("[verbose] Results: {}", terminal_safe_line(results_json(results)));
    }
}

}  // namespace

void report_upload_results(const std::vector<UploadResult>& results, bool verbose)
{
    print_result_lines(results);
    print_verbose_results(results, verbose);
}

void report_upload_results(const std::vector<ServerUploadResult>& results, bool verbose)
{
    print_result_lines(to_upload_results(results));
    print_verbose_results(results, verbose);
}

}  // namespace trovela
