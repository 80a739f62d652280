// known_hosts lines, host names and hashed entries (HMAC-SHA1 of the name under a salt).
#include "core/net/known_hosts.hpp"

#include <algorithm>
#include <optional>

#include "core/net/hmac_sha1.hpp"
#include "core/text/base64.hpp"
#include "core/text/text.hpp"

namespace trovela {

std::string known_hosts_name(std::string_view host, std::uint16_t port)
{
    if (port == 22) {
        return std::string(host);
    }
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

namespace {

// Splits at runs of spaces and tabs.
std::vector<std::string_view> fields_of(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t position = 0;
    while (position < line.size()) {
        const size_t start = line.find_first_not_of(" \t", position);
        if (start == std::string_view::npos) {
            break;
        }
        const size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        position = end;
    }
    return fields;
}

bool host_field_matches(std::string_view hosts, std::string_view name)
{
    if (hosts.starts_with("|1|")) {
        return hashed_host_matches(hosts, name);
    }
    size_t start = 0;
    while (start <= hosts.size()) {
        const size_t end = std::min(hosts.find(',', start), hosts.size());
        if (hosts.substr(start, end - start) == name) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

bool hashed_host_matches(std::string_view entry, std::string_view name)
{
    if (!entry.starts_with("|1|")) {
        return false;
    }
    const std::string_view rest = entry.substr(3);
    const size_t separator = rest.find('|');
    if (separator == std::string_view::npos) {
        return false;
    }
    const std::optional<std::string> salt = decode_base64(rest.substr(0, separator));
    const std::optional<std::string> expected = decode_base64(rest.substr(separator + 1));
    if (!salt || !expected) {
        return false;
    }
    const std::optional<std::string> digest = hmac_sha1(*salt, name);
    return digest && *digest == *expected;
}

std::optional<size_t> revoked_key_line(std::string_view content, std::string_view key)
{
    size_t number = 0;
    for (const std::string_view line : split_lines(content)) {
        ++number;
        const auto fields = fields_of(line);
        if (fields.size() >= 4 && fields[0] == "@revoked" && decode_base64(fields[3]) == key) {
            return number;
        }
    }
    return std::nullopt;
}

std::vector<std::string> known_host_key_types(std::string_view content, std::string_view name)
{
    std::vector<std::string> types;
    for (const std::string_view line : split_lines(content)) {
        const auto fields = fields_of(line);
        if (fields.size() < 3 || fields[0].starts_with('#') || fields[0].starts_with('@')) {
            continue;
        }
        if (!host_field_matches(fields[0], name)) {
            continue;
        }
        const std::string type(fields[1]);
        if (std::find(types.begin(), types.end(), type) == types.end()) {
            types.push_back(type);
        }
    }
    return types;
}

}  // namespace trovela
