// Step outputs and the step summary of GitHub Actions.
#include "main/github_outputs.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>

#include "core/error.hpp"
#include "core/process/platform.hpp"
#include "core/terminal/console.hpp"
#include "core/text/terminal_safe.hpp"

namespace trovela {

namespace {

// `name=value`, or the delimited form when the value spans lines. The delimiter is one the
// value does not hold.
std::string output_line(std::string_view name, std::string_view value)
{
    if (value.find_first_of("\r\n") == std::string_view::npos) {
        return fmt::format("{}={}\n", name, value);
    }
    std::string delimiter = "TROVELA_OUTPUT_END";
    while (value.find(delimiter) != std::string_view::npos) {
        delimiter += "_";
    }
    return fmt::format("{}<<{}\n{}\n{}\n", name, delimiter, value, delimiter);
}

// Plain text in a table cell: no control characters, no line breaks, and none of the
// characters that Markdown or HTML would read as markup.
std::string cell_text(std::string_view text)
{
    std::string cell;
    for (const char c : terminal_safe_line(text)) {
        switch (c) {
            case '<':
                cell += "&lt;";
                break;
            case '>':
                cell += "&gt;";
                break;
            case '&':
                cell += "&amp;";
                break;
            case '\\':
            case '|':
            case '*':
            case '_':
            case '`':
            case '[':
            case ']':
            case '#':
            case '~':
            case '!':
                cell += '\\';
                cell += c;
                break;
            default:
                cell += c;
        }
    }
    return cell;
}

// A link target needs none of the characters that would end it or start markup.
bool linkable(std::string_view url)
{
    return (url.starts_with("https://") || url.starts_with("http://")) &&
           url.find_first_of(" ()<>\"'`\\[]") == std::string_view::npos &&
           terminal_safe_line(url) == url;
}

// A table row ends its cells at every "|", even inside a link target; encoded, the link
// leads to the same place.
std::string link_target(std::string_view url)
{
    std::string target;
    for (const char c : url) {
        if (c == '|') {
            target += "%7C";
        } else {
            target += c;
        }
    }
    return target;
}

std::string result_cell(const UploadResult& result)
{
    if (!result.success) {
        return "❌ " + cell_text(result.error.value_or("failed"));
    }
    if (!result.download_url) {
        return "✅ uploaded";
    }
    if (!linkable(*result.download_url)) {
        return "✅ " + cell_text(*result.download_url);
    }
    return fmt::format("✅ [{}]({})", cell_text(*result.download_url),
                       link_target(*result.download_url));
}

// Appends `text` to the file named by `variable`, when it is set.
void append_to_named_file(const char* variable, std::string_view what, const std::string& text)
{
    const auto path = env_value(variable);
    if (!path) {
        return;
    }
    std::ofstream file(*path, std::ios::binary | std::ios::app);
    if (file) {
        file << text;
        file.flush();
    }
    if (!file) {
        const int reason = errno;
        console::err_line("Warning: Failed to write the {} to {} ({}): {}", what,
                          terminal_safe_line(*path), variable, system_error_text(reason));
    }
}

}  // namespace

std::string github_output_lines(const ReleaseRecord& record)
{
    return output_line("version", record.version) +
           output_line("results", results_json(record.results));
}

std::string release_summary_markdown(const ReleaseRecord& record)
{
    std::string text = fmt::format(
        "### Release\n\n| Project | Flavor | Version | Notified |\n|---|---|---|---|\n"
        "| {} | {} | {} | {} |\n\n",
        cell_text(record.project), cell_text(record.flavor), cell_text(record.version),
        record.notified ? "yes" : "no");
    if (record.results.empty()) {
        return text + "No artifacts were uploaded.\n\n";
    }
    text += "| Artifact | Architecture | Link or error |\n|---|---|---|\n";
    for (const UploadResult& result : record.results) {
        text += fmt::format("| {} | {} | {} |\n", cell_text(result.remote_path),
                            cell_text(result.architecture), result_cell(result));
    }
    return text + "\n";
}

void publish_to_github_actions(const ReleaseRecord& record)
{
    append_to_named_file("GITHUB_OUTPUT", "step outputs", github_output_lines(record));
    append_to_named_file("GITHUB_STEP_SUMMARY", "step summary", release_summary_markdown(record));
}

}  // namespace trovela
