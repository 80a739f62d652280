// Keeping the SFTP password typed in the wizard in the local configuration file.
#include "interactive/local_secret.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "config/yaml_values.hpp"
#include "core/error.hpp"
#include "core/files/file.hpp"
#include "interactive/yaml_writer.hpp"

namespace fs = std::filesystem;

namespace trovela {

namespace {

constexpr std::string_view kNewFileHeader =
    "# trovela local configuration: secrets and personal settings, kept out of git\n\n";

struct Line {
    std::string text;
    std::string ending;  // "\n", "\r\n" or empty for a last line without one
};

std::vector<Line> split_keeping_endings(std::string_view text)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back({std::string(text.substr(start)), ""});
            break;
        }
        std::string_view content = text.substr(start, end - start);
        // The ending is chosen before its string is made: GCC 12 takes the reassignment of a
        // short string for a read of uninitialized bytes (-Wmaybe-uninitialized at -O3).
        const bool crlf = !content.empty() && content.back() == '\r';
        if (crlf) {
            content.remove_suffix(1);
        }
        lines.push_back({std::string(content), crlf ? "\r\n" : "\n"});
        start = end + 1;
    }
    return lines;
}

std::string join(const std::vector<Line>& lines)
{
    std::string text;
    for (const Line& line : lines) {
        text += line.text + line.ending;
    }
    return text;
}

std::string password_line(size_t indent, std::string_view password)
{
    return std::string(indent, ' ') +
           "password: " + yaml_out::quoted(password, yaml_out::scalar_style(password));
}

size_t indentation(std::string_view line)
{
    const size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

bool blank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

using Entries = std::vector<std::pair<YAML::Node, YAML::Node>>;

// The entries of a mapping other than `skipped`; none for anything but a mapping.
Entries entries_without(const YAML::Node& map, std::optional<std::string_view> skipped)
{
    Entries kept;
    if (map.IsMap()) {
        for (const auto& entry : map) {
            if (!(skipped && entry.first.IsScalar() && entry.first.Scalar() == *skipped)) {
                kept.emplace_back(entry.first, entry.second);
            }
        }
    }
    return kept;
}

// Compares two documents: same values, same tags, same order. A pair of lists or mappings
// under comparison is remembered, so that aliases, which may share one node many times over, do
// not make the comparison walk every path through them.
class Comparison {
public:
    bool same(const YAML::Node& a, const YAML::Node& b)
    {
        if (a.Type() != b.Type()) {
            return false;
        }
        if (a.IsScalar()) {
            return a.Scalar() == b.Scalar() && a.Tag() == b.Tag();
        }
        if (!a.IsSequence() && !a.IsMap()) {
            return true;
        }
        if (known_equal(a, b)) {
            return true;
        }
        // Taken as equal while its children are compared, so that a node holding an alias of
        // itself ends the walk; should they differ, the whole comparison fails anyway.
        m_equal[{a.Mark().pos, b.Mark().pos}].emplace_back(a, b);
        return a.IsSequence() ? same_items(a, b)
                              : same_entries(entries_without(a, std::nullopt),
                                             entries_without(b, std::nullopt));
    }

    bool same_entries(const Entries& a, const Entries& b)
    {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (!same(a[i].first, b[i].first) || !same(a[i].second, b[i].second)) {
                return false;
            }
        }
        return true;
    }

private:
    bool same_items(const YAML::Node& a, const YAML::Node& b)
    {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (!same(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }

    bool known_equal(const YAML::Node& a, const YAML::Node& b) const
    {
        // yaml-cpp has no hashable node identity; the start positions narrow the candidates.
        const auto bucket = m_equal.find({a.Mark().pos, b.Mark().pos});
        return bucket != m_equal.end() &&
               std::any_of(bucket->second.begin(), bucket->second.end(),
                           [&](const auto& pair) { return pair.first.is(a) && pair.second.is(b); });
    }

    std::map<std::pair<int, int>, std::vector<std::pair<YAML::Node, YAML::Node>>> m_equal;
};

// True when `after` holds `password` as upload.password and everything of `before` else.
bool only_password_changed(const YAML::Node& before, const YAML::Node& after,
                           std::string_view password)
{
    if (!after.IsMap()) {
        return false;
    }
    const YAML::Node upload_before = yaml::member(before, "upload");
    const YAML::Node upload_after = yaml::member(after, "upload");
    Comparison comparison;
    return upload_after.IsMap() &&
           yaml::as_text(yaml::member(upload_after, "password")) == std::string(password) &&
           comparison.same_entries(entries_without(before, "upload"),
                                   entries_without(after, "upload")) &&
           comparison.same_entries(entries_without(upload_before, "password"),
                                   entries_without(upload_after, "password"));
}

// The file's text with the password set, changed only on the lines that hold it.
std::string edited(std::string_view text, const YAML::Node& document, std::string_view password)
{
    std::vector<Line> lines = split_keeping_endings(text);
    const std::string ending =
        text.find("\r\n") != std::string_view::npos ? std::string("\r\n") : std::string("\n");
    if (!lines.empty() && lines.back().ending.empty()) {
        lines.back().ending = ending;
    }

    YAML::Node upload_key;
    const YAML::Node upload = yaml::member(document, "upload", &upload_key);
    if (!upload.IsDefined()) {
        lines.push_back({"upload:", ending});
        lines.push_back({password_line(2, password), ending});
        return join(lines);
    }
    const size_t key_line = static_cast<size_t>(upload_key.Mark().line);
    if (upload_key.Mark().column != 0 || key_line >= lines.size()) {
        throw Error("its `upload` key is not at the start of a line");
    }
    if (upload.IsNull()) {
        // Keep "upload:" with its comment; drop a written null such as "~".
        const std::string& line = lines[key_line].text;
        const size_t value = line.find_first_not_of(" \t", line.find(':') + 1);
        if (value != std::string::npos && line[value] != '#') {
            lines[key_line].text = "upload:";
        }
        lines.insert(lines.begin() + static_cast<long>(key_line) + 1,
                     {password_line(2, password), ending});
        return join(lines);
    }
    if (!upload.IsMap() || upload.size() == 0 ||
        static_cast<size_t>(upload.Mark().line) <= key_line) {
        throw Error("its `upload` section is not written as a block mapping");
    }
    YAML::Node password_key;
    const YAML::Node old_password = yaml::member(upload, "password", &password_key);
    if (!old_password.IsDefined()) {
        const size_t indent = static_cast<size_t>(upload.begin()->first.Mark().column);
        lines.insert(lines.begin() + static_cast<long>(key_line) + 1,
                     {password_line(indent, password), ending});
        return join(lines);
    }
    // Replace the password's line and the lines its old value continued on.
    const size_t first = static_cast<size_t>(password_key.Mark().line);
    const size_t indent = static_cast<size_t>(password_key.Mark().column);
    if (first >= lines.size() || indentation(lines[first].text) != indent) {
        throw Error("its `upload.password` key is not at the start of a line");
    }
    size_t end = first + 1;
    for (size_t next = end; next < lines.size(); ++next) {
        if (blank(lines[next].text)) {
            continue;
        }
        if (indentation(lines[next].text) <= indent) {
            break;
        }
        end = next + 1;
    }
    lines.erase(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(end));
    lines.insert(lines.begin() + static_cast<long>(first),
                 {password_line(indent, password), ending});
    return join(lines);
}

std::string updated_text(const fs::path& local_path, std::string_view password)
{
    if (!path_entry_exists(local_path)) {
        const yaml_out::Mapping root{{"upload", yaml_out::Mapping{{"password", password}}}};
        return std::string(kNewFileHeader) + yaml_out::write_document(root);
    }
    const std::string text = read_text_file(local_path, kSmallFileLimit);
    const YAML::Node document = yaml::parse_document(text);
    if (!document.IsNull() && !document.IsMap()) {
        throw Error("the file does not hold a YAML mapping");
    }
    const std::string result = edited(text, document, password);

    // Make sure the edit did exactly what it should before anything is written.
    if (!only_password_changed(document, yaml::parse_document(result), password)) {
        throw Error("the file is laid out in a way that cannot be changed safely");
    }
    return result;
}

}  // namespace

void store_upload_password(const fs::path& local_path, std::string_view password)
{
    with_context(fmt::format("Failed to store the SFTP password in {}", local_path.string()), [&] {
        const std::string text = updated_text(local_path, password);
        write_file_atomic(local_path, text, 0600);
    });
}

}  // namespace trovela
